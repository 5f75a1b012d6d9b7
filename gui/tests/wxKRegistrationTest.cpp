/*
 * Checks the runtime type information that the wrapper layer registers with wxWidgets and the
 * native type that each wrapper class in the second table stores. One table pairs class names with
 * their base and their static record, and the first test looks every row up by name in the
 * toolkit's own registry. The other tests ask live objects for their record, compare the stored
 * native types with what the native getters return, and confirm that a collection reports the
 * record of wxObject. A class added to the layer needs a row in these tables to be covered, since
 * nothing here discovers classes by itself.
 */
#include <gtest/gtest.h>

#include <wx/object.h>

#include "KCore.h"
#include "KImageFile.h"
#include "wxKException.h"
#include "wxKObject.h"
#include "wxCameraMan.h"
#include "wxKImage.h"
#include "wxKImageFormat.h"
#include "wxKVideo.h"
#include "wxOBEngine.h"
#include "wxOBModel.h"
#include "wxOBRecognitionDetails.h"
#include "wxOBShape.h"

using namespace Kestrel;

namespace {

// Every record of the layer, in registration order, with its base.
struct RecordRow {
  // The name as registered, used both for the lookup and for the failure trace.
  const char* name;
  // The direct base only, not a more distant ancestor: wxKFileLoadException lists wxKIOException,
  // although it also descends from wxKException.
  const char* baseName;
  // Address of the class's static record. The lookup must return this very object, so a second
  // record registered under the same name would not pass.
  const wxClassInfo* record;
};

// Holds nothing but literals and addresses of static members, so it does not depend on the order
// in which the records themselves are initialised. Following the base names from row to row leads
// to wxObject, for example wxKOverflowException, wxKArithmeticException, wxKCoreException,
// wxKException, wxObject.
const RecordRow kRecords[] = {
    {"wxKException", "wxObject", &wxKException::ms_classInfo},
    {"wxKObject", "wxObject", &wxKObject::ms_classInfo},
    {"wxKDummyObject", "wxKObject", &wxKDummyObject::ms_classInfo},
    {"wxKCoreException", "wxKException", &wxKCoreException::ms_classInfo},
    {"wxKArgumentException", "wxKCoreException", &wxKArgumentException::ms_classInfo},
    {"wxKArgumentNullException", "wxKArgumentException", &wxKArgumentNullException::ms_classInfo},
    {"wxKArgumentOutOfRangeException", "wxKArgumentException", &wxKArgumentOutOfRangeException::ms_classInfo},
    {"wxKInvalidEnumArgumentException", "wxKArgumentException", &wxKInvalidEnumArgumentException::ms_classInfo},
    {"wxKArithmeticException", "wxKCoreException", &wxKArithmeticException::ms_classInfo},
    {"wxKOverflowException", "wxKArithmeticException", &wxKOverflowException::ms_classInfo},
    {"wxKFormatException", "wxKCoreException", &wxKFormatException::ms_classInfo},
    {"wxKIndexOutOfRangeException", "wxKCoreException", &wxKIndexOutOfRangeException::ms_classInfo},
    {"wxKInvalidCastException", "wxKCoreException", &wxKInvalidCastException::ms_classInfo},
    {"wxKInvalidOperationException", "wxKCoreException", &wxKInvalidOperationException::ms_classInfo},
    {"wxKIOException", "wxKCoreException", &wxKIOException::ms_classInfo},
    {"wxKDirectoryNotFoundException", "wxKIOException", &wxKDirectoryNotFoundException::ms_classInfo},
    {"wxKDriveNotFoundException", "wxKIOException", &wxKDriveNotFoundException::ms_classInfo},
    {"wxKEndOfStreamException", "wxKIOException", &wxKEndOfStreamException::ms_classInfo},
    {"wxKFileNotFoundException", "wxKIOException", &wxKFileNotFoundException::ms_classInfo},
    {"wxKFileLoadException", "wxKIOException", &wxKFileLoadException::ms_classInfo},
    {"wxKPathTooLongException", "wxKIOException", &wxKPathTooLongException::ms_classInfo},
    {"wxKNotImplementedException", "wxKCoreException", &wxKNotImplementedException::ms_classInfo},
    {"wxKNotSupportedException", "wxKCoreException", &wxKNotSupportedException::ms_classInfo},
    {"wxKNullReferenceException", "wxKCoreException", &wxKNullReferenceException::ms_classInfo},
    {"wxKOutOfMemoryException", "wxKCoreException", &wxKOutOfMemoryException::ms_classInfo},
    {"wxKSecurityException", "wxKCoreException", &wxKSecurityException::ms_classInfo},
    {"wxKExternalException", "wxKCoreException", &wxKExternalException::ms_classInfo},
    {"wxKClrException", "wxKExternalException", &wxKClrException::ms_classInfo},
    {"wxKComException", "wxKExternalException", &wxKComException::ms_classInfo},
    {"wxKSysException", "wxKExternalException", &wxKSysException::ms_classInfo},
    {"wxKWin32Exception", "wxKExternalException", &wxKWin32Exception::ms_classInfo},
    {"wxKParameterException", "wxKCoreException", &wxKParameterException::ms_classInfo},
    {"wxKParameterReadOnlyException", "wxKParameterException", &wxKParameterReadOnlyException::ms_classInfo},
    {"wxKestrelException", "wxKCoreException", &wxKestrelException::ms_classInfo},
    {"wxKImageFormat", "wxKObject", &Images::wxKImageFormat::ms_classInfo},
    {"wxKImage", "wxKObject", &Images::wxKImage::ms_classInfo},
    {"wxKImageFile", "wxKObject", &Images::wxKImageFile::ms_classInfo},
    {"wxKMonochromeImage", "wxKImage", &Images::wxKMonochromeImage::ms_classInfo},
    {"wxKGrayscaleImage", "wxKImage", &Images::wxKGrayscaleImage::ms_classInfo},
    {"wxKRgbImage", "wxKImage", &Images::wxKRgbImage::ms_classInfo},
    {"wxOBShape", "wxKObject", &Orbiscan::wxOBShape::ms_classInfo},
    {"wxOBModel", "wxKObject", &Orbiscan::wxOBModel::ms_classInfo},
    {"wxOBRecognitionDetails", "wxKObject", &Orbiscan::wxOBRecognitionDetails::ms_classInfo},
    {"wxOBEngine", "wxKObject", &Orbiscan::wxOBEngine::ms_classInfo},
    {"wxCamera", "wxKObject", &DeviceManager::wxCamera::ms_classInfo},
    {"wxKVideoReader", "wxKObject", &Video::wxKVideoReader::ms_classInfo},
    {"wxKVideoWriter", "wxKObject", &Video::wxKVideoWriter::ms_classInfo},
    {"wxKVideoWriterOptions", "wxKObject", &Video::wxKVideoWriterOptions::ms_classInfo},
};

TEST(WxClassRecords, EveryRecordIsFoundByNameWithItsBase) {
  for (const RecordRow& row : kRecords) {
    SCOPED_TRACE(row.name);
    // Searches the registry that the records enter during static initialisation. A null result
    // means that the name was never registered.
    wxClassInfo* found = wxClassInfo::FindClass(row.name);
    // This and the next check are ASSERTs because the lines after them dereference the record and
    // its base. A failure therefore ends the test and later rows are not looked at.
    ASSERT_EQ(found, row.record);
    ASSERT_TRUE(found->GetBaseClass1());
    // The name is a pointer to the toolkit's character type. Wrapping it in wxString compares the
    // text and not the addresses.
    EXPECT_EQ(wxString(found->GetBaseClass1()->GetClassName()), row.baseName);
    // Each class has a single registered base, so the second slot stays empty.
    EXPECT_EQ(found->GetBaseClass2(), nullptr);
    // Not creatable by name.
    EXPECT_FALSE(found->IsDynamic());
    // The toolkit creates objects by name through a constructor function kept in the record. These
    // records have none, so the call must return null and there is nothing to delete.
    EXPECT_EQ(wxCreateDynamicObject(row.name), nullptr);
  }
}

TEST(WxClassRecords, ObjectsAnswerWithTheirOwnRecord) {
  // No native object is needed: a null required type lets the null handle through unchecked.
  wxKObject plain(nullptr, nullptr, false);
  wxKDummyObject dummy(nullptr, nullptr);
  EXPECT_EQ(plain.GetClassInfo(), &wxKObject::ms_classInfo);
  EXPECT_EQ(dummy.GetClassInfo(), &wxKDummyObject::ms_classInfo);
  // IsKindOf follows the base links of the records, so this also tests that the dummy's record is
  // joined to its parent's.
  EXPECT_TRUE(dummy.IsKindOf(wxCLASSINFO(wxKObject)));
  // An exception two levels below wxKCoreException, on the IO branch. It must match its ancestors,
  // but not wxKArgumentException, which sits on a sibling branch.
  wxKFileLoadException e("m", "f");
  EXPECT_TRUE(e.IsKindOf(wxCLASSINFO(wxKIOException)));
  EXPECT_TRUE(e.IsKindOf(wxCLASSINFO(wxKException)));
  EXPECT_FALSE(e.IsKindOf(wxCLASSINFO(wxKArgumentException)));
}

TEST(WxClassRecords, NativeTypesEqualTheirGetters) {
  // Pairs the type stored in a wrapper class with the native library's answer for the same type.
  struct TypeRow {
    const char* name;
    const KType* nativeType;
    // Holds the pointer the getter returned, not the getter itself.
    const KType* getter;
  };
  // The table is local, unlike kRecords, because it copies the values of the static nativeType
  // members. Built inside the test, it reads them after static initialisation and not while some
  // could still be null.
  const TypeRow rows[] = {
      {"wxKObject", wxKObject::nativeType, KObjectTypeOf()},
      {"wxKImageFormat", Images::wxKImageFormat::nativeType, KImageFormatTypeOf()},
      {"wxKImage", Images::wxKImage::nativeType, KImageTypeOf()},
      {"wxKImageFile", Images::wxKImageFile::nativeType, KImageFileTypeOf()},
      {"wxKMonochromeImage", Images::wxKMonochromeImage::nativeType, KMonochromeImageTypeOf()},
      {"wxKGrayscaleImage", Images::wxKGrayscaleImage::nativeType, KGrayscaleImageTypeOf()},
      {"wxKRgbImage", Images::wxKRgbImage::nativeType, KRgbImageTypeOf()},
      {"wxOBShape", Orbiscan::wxOBShape::nativeType, OBShapeTypeOf()},
      {"wxOBModel", Orbiscan::wxOBModel::nativeType, OBModelTypeOf()},
      {"wxOBRecognitionDetails", Orbiscan::wxOBRecognitionDetails::nativeType, OBRecognitionDetailsTypeOf()},
      {"wxOBEngine", Orbiscan::wxOBEngine::nativeType, OBEngineTypeOf()},
      {"wxCamera", DeviceManager::wxCamera::nativeType, CameraTypeOf()},
      {"wxKVideoReader", Video::wxKVideoReader::nativeType, KVideoReaderTypeOf()},
      {"wxKVideoWriter", Video::wxKVideoWriter::nativeType, KVideoWriterTypeOf()},
      {"wxKVideoWriterOptions", Video::wxKVideoWriterOptions::nativeType, KVideoWriterOptionsTypeOf()},
  };
  for (const TypeRow& row : rows) {
    SCOPED_TRACE(row.name);
    // Checked separately because two null pointers would satisfy the equality below.
    EXPECT_NE(row.nativeType, nullptr);
    EXPECT_EQ(row.nativeType, row.getter);
  }
}

// The collections answer with wxObject's record: they declare none of their own.
TEST(WxClassRecords, CollectionsHaveNoRecordOfTheirOwn) {
  // As a result, code that holds a collection cannot use IsKindOf to tell it from another wxObject
  // that lacks a record.
  EXPECT_EQ(Images::wxKImageFormat::GetFormats()->GetClassInfo(), wxCLASSINFO(wxObject));
}

}  // namespace
