// The run-time class records of every class of the GUI layer and the native-type
// statics of the wrapper classes, in one file so that their order of construction is
// this file's order. The records carry the short class names: wx's own class macros,
// given a qualified name, would print "Kestrel::wxKObject" where "wxKObject" belongs.
// None of the classes can be created by name (no creation function).
#include "wxKException.h"
#include "KImageFile.h"
#include "wxCameraMan.h"
#include "wxKImage.h"
#include "wxKImageFormat.h"
#include "wxKObject.h"
#include "wxKVideo.h"
#include "wxKView.h"
#include "wxOBEngine.h"
#include "wxOBModel.h"
#include "wxOBRecognitionDetails.h"
#include "wxOBShape.h"

#define KESTREL_WX_CLASS_RECORD(Class, Name, Base)                                          \
  wxClassInfo Class::ms_classInfo(wxT(Name), &Base::ms_classInfo, nullptr, (int)sizeof(Class), nullptr); \
  wxClassInfo* Class::GetClassInfo() const { return &Class::ms_classInfo; }

namespace Kestrel {

KESTREL_WX_CLASS_RECORD(wxKException, "wxKException", wxObject)

const KType* wxKObject::nativeType = KObjectTypeOf();
KESTREL_WX_CLASS_RECORD(wxKObject, "wxKObject", wxObject)
KESTREL_WX_CLASS_RECORD(wxKDummyObject, "wxKDummyObject", wxKObject)

KESTREL_WX_CLASS_RECORD(wxKCoreException, "wxKCoreException", wxKException)
KESTREL_WX_CLASS_RECORD(wxKArgumentException, "wxKArgumentException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKArgumentNullException, "wxKArgumentNullException", wxKArgumentException)
KESTREL_WX_CLASS_RECORD(wxKArgumentOutOfRangeException, "wxKArgumentOutOfRangeException", wxKArgumentException)
KESTREL_WX_CLASS_RECORD(wxKInvalidEnumArgumentException, "wxKInvalidEnumArgumentException", wxKArgumentException)
KESTREL_WX_CLASS_RECORD(wxKArithmeticException, "wxKArithmeticException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKOverflowException, "wxKOverflowException", wxKArithmeticException)
KESTREL_WX_CLASS_RECORD(wxKFormatException, "wxKFormatException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKIndexOutOfRangeException, "wxKIndexOutOfRangeException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKInvalidCastException, "wxKInvalidCastException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKInvalidOperationException, "wxKInvalidOperationException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKIOException, "wxKIOException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKDirectoryNotFoundException, "wxKDirectoryNotFoundException", wxKIOException)
KESTREL_WX_CLASS_RECORD(wxKDriveNotFoundException, "wxKDriveNotFoundException", wxKIOException)
KESTREL_WX_CLASS_RECORD(wxKEndOfStreamException, "wxKEndOfStreamException", wxKIOException)
KESTREL_WX_CLASS_RECORD(wxKFileNotFoundException, "wxKFileNotFoundException", wxKIOException)
KESTREL_WX_CLASS_RECORD(wxKFileLoadException, "wxKFileLoadException", wxKIOException)
KESTREL_WX_CLASS_RECORD(wxKPathTooLongException, "wxKPathTooLongException", wxKIOException)
KESTREL_WX_CLASS_RECORD(wxKNotImplementedException, "wxKNotImplementedException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKNotSupportedException, "wxKNotSupportedException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKNullReferenceException, "wxKNullReferenceException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKOutOfMemoryException, "wxKOutOfMemoryException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKSecurityException, "wxKSecurityException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKExternalException, "wxKExternalException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKClrException, "wxKClrException", wxKExternalException)
KESTREL_WX_CLASS_RECORD(wxKComException, "wxKComException", wxKExternalException)
KESTREL_WX_CLASS_RECORD(wxKSysException, "wxKSysException", wxKExternalException)
KESTREL_WX_CLASS_RECORD(wxKWin32Exception, "wxKWin32Exception", wxKExternalException)
KESTREL_WX_CLASS_RECORD(wxKParameterException, "wxKParameterException", wxKCoreException)
KESTREL_WX_CLASS_RECORD(wxKParameterReadOnlyException, "wxKParameterReadOnlyException", wxKParameterException)
KESTREL_WX_CLASS_RECORD(wxKestrelException, "wxKestrelException", wxKCoreException)

// The format statics sit between the exception records and the wrapper records; at
// exit they go before the records they follow, and free no descriptor (the image
// library owns those).
bool Images::wxKImageFormat::s_formatsInitialized = false;
Images::wxKImageFormat::Slot Images::wxKImageFormat::s_slots[Images::wxKImageFormat::kFormatCount];
std::unique_ptr<Images::wxKImageFormat::ImageFormatCollection> Images::wxKImageFormat::s_formats;

namespace Images {
const KType* wxKImageFormat::nativeType = KImageFormatTypeOf();
KESTREL_WX_CLASS_RECORD(wxKImageFormat, "wxKImageFormat", wxKObject)
const KType* wxKImage::nativeType = KImageTypeOf();
KESTREL_WX_CLASS_RECORD(wxKImage, "wxKImage", wxKObject)
const KType* wxKImageFile::nativeType = KImageFileTypeOf();
KESTREL_WX_CLASS_RECORD(wxKImageFile, "wxKImageFile", wxKObject)
const KType* wxKMonochromeImage::nativeType = KMonochromeImageTypeOf();
KESTREL_WX_CLASS_RECORD(wxKMonochromeImage, "wxKMonochromeImage", wxKImage)
const KType* wxKGrayscaleImage::nativeType = KGrayscaleImageTypeOf();
KESTREL_WX_CLASS_RECORD(wxKGrayscaleImage, "wxKGrayscaleImage", wxKImage)
const KType* wxKRgbImage::nativeType = KRgbImageTypeOf();
KESTREL_WX_CLASS_RECORD(wxKRgbImage, "wxKRgbImage", wxKImage)
}  // namespace Images

const KType* Orbiscan::wxOBShape::nativeType = OBShapeTypeOf();
KESTREL_WX_CLASS_RECORD(Orbiscan::wxOBShape, "wxOBShape", wxKObject)
const KType* Orbiscan::wxOBModel::nativeType = OBModelTypeOf();
KESTREL_WX_CLASS_RECORD(Orbiscan::wxOBModel, "wxOBModel", wxKObject)
const KType* Orbiscan::wxOBRecognitionDetails::nativeType = OBRecognitionDetailsTypeOf();
KESTREL_WX_CLASS_RECORD(Orbiscan::wxOBRecognitionDetails, "wxOBRecognitionDetails", wxKObject)
const KType* Orbiscan::wxOBEngine::nativeType = OBEngineTypeOf();
KESTREL_WX_CLASS_RECORD(Orbiscan::wxOBEngine, "wxOBEngine", wxKObject)

// The engine's records come before the camera statics; the camera collection is freed
// at exit with its wrappers, never with the cameras (the device manager owns those).
int32_t DeviceManager::wxCameraMan::s_refCount = 0;
std::unique_ptr<DeviceManager::wxCameraMan::CameraCollection> DeviceManager::wxCameraMan::s_cameras;

const KType* DeviceManager::wxCamera::nativeType = CameraTypeOf();
KESTREL_WX_CLASS_RECORD(DeviceManager::wxCamera, "wxCamera", wxKObject)
const KType* Video::wxKVideoReader::nativeType = KVideoReaderTypeOf();
KESTREL_WX_CLASS_RECORD(Video::wxKVideoReader, "wxKVideoReader", wxKObject)
const KType* Video::wxKVideoWriter::nativeType = KVideoWriterTypeOf();
KESTREL_WX_CLASS_RECORD(Video::wxKVideoWriter, "wxKVideoWriter", wxKObject)
const KType* Video::wxKVideoWriterOptions::nativeType = KVideoWriterOptionsTypeOf();
KESTREL_WX_CLASS_RECORD(Video::wxKVideoWriterOptions, "wxKVideoWriterOptions", wxKObject)

namespace Gui {

// The view's handlers; the four pan and menu handlers are virtual, so a derived view's
// overrides are the ones called.
wxBEGIN_EVENT_TABLE(wxKView, wxScrolledWindow)
  EVT_ERASE_BACKGROUND(wxKView::OnEraseBackground)
  EVT_PAINT(wxKView::OnPaint)
  EVT_LEFT_DOWN(wxKView::OnPanStart)
  EVT_MOTION(wxKView::OnPanMove)
  EVT_LEFT_UP(wxKView::OnPanEnd)
  EVT_MOUSEWHEEL(wxKView::OnMouseWheel)
  EVT_RIGHT_DOWN(wxKView::OnShowContextMenu)
  EVT_MENU_RANGE(wxKView::ID_ZOOM_FIT, wxKView::ID_ZOOM_200, wxKView::OnZoom)
wxEND_EVENT_TABLE()

}  // namespace Gui
}  // namespace Kestrel
