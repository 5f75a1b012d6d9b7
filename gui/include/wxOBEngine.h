/// @file wxOBEngine.h
/// The recognition engine as a wx object. The wrapper itself carries the engine's
/// handle (the typed parameter helpers take it for every parameter); its work is split
/// into three parts by the engine's three families of calls, each pointing back to the
/// engine wrapper:
/// - segmentation: background learning, foreground segmentation, the colour models;
/// - learning: learning outlines of a picture into models;
/// - recognition: the models added for recognition, recognition itself and its results.
/// The wrapper has no lock: its users serialise their calls. Results and segmentation
/// images are wrappers of objects the engine owns; they die with the engine wrapper.
#pragma once

#include <cstdint>

#include "OBEngine.h"
#include "OBLrn.h"
#include "OBRec.h"
#include "wxKCollections.h"
#include "wxKImage.h"
#include "wxKObject.h"
#include "wxOBModel.h"
#include "wxOBRecognitionDetails.h"
#include "wxOBShape.h"

namespace Kestrel {
namespace Orbiscan {

/// Wrapper of a recognition engine and its three parts. Failures are thrown as new
/// Kestrel::wxKException* objects that the catcher deletes.
class wxOBEngine : public wxKObject {
  wxDECLARE_ABSTRACT_CLASS(wxOBEngine);

 public:
  static const KType* nativeType;

  /// Background learning, foreground segmentation and the colour models. The images it
  /// hands out are wrappers it keeps: the caller must not delete them.
  class OBSegmentation {
   public:
    /// The part of pEngine, which owns it.
    explicit OBSegmentation(wxOBEngine* pEngine) : m_pEngine(pEngine) {}
    OBSegmentation(const OBSegmentation&) = delete;
    OBSegmentation& operator=(const OBSegmentation&) = delete;
    /// Deletes the image wrappers; the images stay the engine's.
    ~OBSegmentation();

    /// The engine wrapper this part belongs to.
    wxOBEngine* GetEngine() const { return m_pEngine; }

    /// Feeds one frame to background learning; true while more frames are needed.
    /// *pBackground gets the learned background (kept by this part). NULL arguments throw
    /// wxKArgumentNullException*.
    bool LearnBackground(Images::wxKImage* pImage, Images::wxKImage** pBackground);
    /// Segments one frame; true when it differs from the learned background (OBEngineSegment:
    /// the mask may still come back empty).
    /// The three outputs are images kept by this part. NULL arguments throw
    /// wxKArgumentNullException*.
    bool Segment(Images::wxKImage* pImage, Images::wxKImage** pMask, Images::wxKImage** pBackground,
                 Images::wxKImage** pSegmented);
    /// The engine's frame size.
    OBImageSize GetImageSize() const;
    /// A new width or height replaces the engine's images, so their wrappers go too.
    /// The engine's refusal is thrown.
    void SetImageSize(OBImageSize size);
    /// Forgets the learned background: the next frame starts a new one.
    void ResetBackgroundLearning();
    /// Empties the object colour model.
    void ResetObjectModel();
    /// Empties the holder colour model.
    void ResetHolderModel();
    /// The bytes of a colour model blob.
    uint32_t GetObjectModelSize() const;
    /// Writes the object colour model into the caller's buffer; returns the bytes written. A
    /// buffer smaller than the blob is the engine's refusal, which wxKCheck throws as a
    /// wxKException* whose object is a wxKArgumentException (parameter "bufferSize"); a
    /// handler of wxKArgumentException* does not catch it. Nothing is written then.
    uint32_t SaveObjectModelToMemory(void* buffer, uint32_t bufferSize) const;
    /// Replaces the holder colour model with the blob (only read); a buffer smaller than a
    /// blob is refused as SaveObjectModelToMemory's: a wxKException* whose object is a
    /// wxKArgumentException (parameter "bufferSize").
    void LoadHolderModelFromMemory(const void* buffer, uint32_t bufferSize);

   private:
    /// The wrapper of the engine image hImage, kept in `member` until the size changes.
    Images::wxKImage* Provide(Images::wxKImage*& member, HKImage hImage);
    void Discard(Images::wxKImage*& member);
    void DiscardImages();

    wxOBEngine* m_pEngine;
    /// Handed out to callers, who must not delete them.
    Images::wxKImage* m_pMask = nullptr;
    Images::wxKImage* m_pBackground = nullptr;
    Images::wxKImage* m_pSegmented = nullptr;
  };

  /// Learning outlines of pictures into models.
  class OBLearning {
   public:
    /// The part of pEngine, which owns it.
    explicit OBLearning(wxOBEngine* pEngine) : m_pEngine(pEngine) {}

    /// The engine wrapper this part belongs to.
    wxOBEngine* GetEngine() const { return m_pEngine; }

    /// Learns count items of one picture into pModel, each with an optional mask (8-bit
    /// grey) and an optional outline; a NULL array means none for every item. The engine
    /// fills arRefIds (for RemoveFromModel) and arUpdateStatuses, count entries each.
    /// A NULL pModel or pImage throws wxKArgumentNullException*; the engine's refusal is thrown.
    void UpdateModel(wxOBModel* pModel, Images::wxKImage* pImage, int32_t count, Images::wxKImage* const* arMasks,
                     wxOBShape* const* arShapes, uint32_t* arRefIds, int32_t* arUpdateStatuses);
    /// Removes the instance refId from pModel and answers the engine's result; a NULL pModel
    /// throws wxKArgumentNullException*.
    int32_t RemoveFromModel(wxOBModel* pModel, uint32_t refId);
    /// A new generalised model (the caller's), or NULL when *pStatus says why not
    /// (5: the model has no instances).
    /// A NULL pModel throws wxKArgumentNullException*.
    wxOBModel* GeneralizeModel(wxOBModel* pModel, int32_t* pStatus);

   private:
    wxOBEngine* m_pEngine;
  };

  /// The models added for recognition, recognition and its results.
  class OBRecognition {
   public:
    /// The results of the last recognition, one wrapper each, in the engine's order.
    class RecognitionDetailsCollection : public wxKObjectReadOnlyCollection<wxOBRecognitionDetails> {
     public:
      /// Reads the engine's current results.
      explicit RecognitionDetailsCollection(wxOBEngine* pEngine);
      /// Deletes every wrapper before reading the results again, so no wrapper outlives
      /// the change: the engine may reuse a result object for another result.
      void Rebuild();
    };

    /// The part of pEngine, which owns it.
    explicit OBRecognition(wxOBEngine* pEngine) : m_pEngine(pEngine), m_pRecognitionDetails(nullptr) {}
    OBRecognition(const OBRecognition&) = delete;
    OBRecognition& operator=(const OBRecognition&) = delete;
    /// Deletes the results collection and its wrappers.
    ~OBRecognition() { delete m_pRecognitionDetails; }

    /// The engine wrapper this part belongs to.
    wxOBEngine* GetEngine() const { return m_pEngine; }

    /// Status 1 added (the results are rebuilt), 5 the model has no instances (nothing
    /// changes).
    /// A NULL pModel throws wxKArgumentNullException*. The model stays the caller's.
    int32_t AddModel(wxOBModel* pModel, uint32_t modelId);
    /// Gives back the model held under modelId and rebuilds the results.
    void RemoveModel(uint32_t modelId);
    /// Gives back every model and rebuilds the results.
    void ClearModels();
    /// The number of added models; their ids into arModelIds unless it is NULL.
    int32_t GetModelIds(uint32_t* arModelIds) const;
    /// True when anything was recognised.
    /// Rebuilds the results; a NULL pImage throws wxKArgumentNullException*.
    bool Recognize(Images::wxKImage* pImage);
    /// Sets the tracking frame size.
    void SetTrackingImageSize(OBImageSize size);
    /// Its wrappers stay valid until the next recognition or model change.
    /// Owned by this part: never delete it.
    RecognitionDetailsCollection* GetRecognitionDetails() const { return m_pRecognitionDetails; }

   private:
    friend class wxOBEngine;
    void RefreshDetails();

    wxOBEngine* m_pEngine;
    RecognitionDetailsCollection* m_pRecognitionDetails;
  };

  /// hEngine from OBEngineCreate; with claimHandle the wrapper frees it when it dies,
  /// or when this constructor fails.
  wxOBEngine(HKObject hEngine, bool claimHandle);
  /// Deletes the three parts and every result and image wrapper, then frees a claimed engine.
  ~wxOBEngine() override;

  /// Builds the three parts anew.
  /// The constructor calls it; a failure is thrown and keeps the parts already built.
  void InitMembers();
  /// The segmentation part, owned by this wrapper.
  OBSegmentation* GetSegmentation() const { return m_pSegmentation; }
  /// The learning part, owned by this wrapper.
  OBLearning* GetLearning() const { return m_pLearning; }
  /// The recognition part, owned by this wrapper.
  OBRecognition* GetRecognition() const { return m_pRecognition; }

  /// A new empty model of this engine, owned by the returned wrapper.
  /// The caller deletes it; the engine's refusal is thrown.
  wxOBModel* CreateModel() const;

 private:
  void DestroyMembers();

  OBSegmentation* m_pSegmentation;
  OBLearning* m_pLearning;
  OBRecognition* m_pRecognition;
};

}  // namespace Orbiscan
}  // namespace Kestrel
