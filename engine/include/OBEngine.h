/** @file
    The engine family of flat functions: creating an engine, library information,
    frame sizes, segmentation, the model list, background learning and the two
    colour models. Every function returns a KResult; a negative result comes with
    the thread's last error, which every function clears first.

    Common results: the engine check gives K_E_ARGUMENT_NULL for a NULL handle or out
    pointer and K_E_ARGUMENT for a handle of another type (models and images alike);
    the engine's own refusals are K_E_INVALID_OPERATION for a call its state does not
    allow (a frame size not set, for example), K_E_ARGUMENT or K_E_ARGUMENT_OUT_OF_RANGE
    for a picture or value it cannot take (where one argument is at fault, the record's
    parameter name is that argument's), and K_E_OUT_OF_MEMORY.

    An engine has no locks and no threads of its own: its callers serialise every use
    of one engine and of the objects reached through it (models, results), parameter
    access included, from whatever thread; different engines may run on different
    threads. */
#ifndef OBENGINE_H
#define OBENGINE_H

#include "KImage.h"
#include "KLifecycle.h"
#include "KObject.h"
#include "OBEngineParameters.h"

K_EXTERN_C_BEGIN

/** Model status (int32) of adding a model and of reducing and generalising one. */
typedef int32_t OBModelStatus;
#define OB_MODEL_STATUS_OK 1    /* succeeded */
#define OB_MODEL_STATUS_EMPTY 5 /* the model has no instances */

/* A frame size in pixels. */
typedef struct OBImageSize {
  int32_t Width;
  int32_t Height;
} OBImageSize;

/** The type record of engines, for KObjectIsOfType and the engine's typed parameters
    (OBEngineParameters.h). Never NULL. */
const KType* OBEngineTypeOf(void);

/** Fills the caller's *pInfo with the engine library's information record. Results: K_OK,
    K_E_ARGUMENT_NULL, a failing text copy. */
KResult OBGetInfoW(KLibraryInfoW* pInfo);
/** OBGetInfoW with the texts in UTF-8. */
KResult OBGetInfoA(KLibraryInfoA* pInfo);

/** Creates an engine with default parameters and no models. The new *pHEngine is the caller's:
    release it with KObjectFree, which gives back the models it holds (releasing those that
    were freed while held). Results: K_OK,
    K_E_ARGUMENT_NULL, K_E_OUT_OF_MEMORY. */
KResult OBEngineCreate(HKObject* pHEngine);

/** Sets the background and segmentation frame size; another size than before replaces the
    engine's work images. Results: K_OK, the common results above, K_E_ARGUMENT (parameter
    pValue) unless width and height are both above 0. */
KResult OBEngineSetImageSize(HKObject hEngine, const OBImageSize* pValue);
/** Copies the background and segmentation frame size into *pValue; (0, 0) until set. Results:
    K_OK, the common results above. */
KResult OBEngineGetImageSize(HKObject hEngine, OBImageSize* pValue);
/** Separates the foreground of a frame of the set size, an 8-bit three-channel (kpfRgb) image,
    from the learned background (the mask is kpfGrayscale, non-zero on the object): *pHMask,
    *pHBackground and *pHSegmented are the engine's own images (never release them), valid until
    the frame size changes. *pIsForeground says whether the frame differs from the learned
    background anywhere; it is not read from the mask, which keeps only what survives its
    cleaning (lone pixels and the holder's colours are dropped, and with adaptingSep regions
    too small or too faint to be an object), so the mask may be empty, and the segmented
    picture all grey, while *pIsForeground is K_TRUE: test the mask where its content
    matters. Results: K_OK, the common results above. */
KResult OBEngineSegment(HKObject hEngine, HKImage hImage, HKImage* pHMask, HKImage* pHBackground,
                        HKImage* pHSegmented, KBool* pIsForeground);

/** Creates an empty model. The new *pHModel is the caller's: release it with KObjectFree (a
    model an engine holds goes when the engine gives it back). Results: K_OK, the common
    results above. */
KResult OBEngineCreateModel(HKObject hEngine, HKObject* pHModel);
/** Holds hModel under modelID for recognition (the model stays the caller's, locked while
    held); *pStatus is OB_MODEL_STATUS_OK, or OB_MODEL_STATUS_EMPTY with nothing added for a
    model without instances. Results: K_OK, the common results above. KObjectFree of a model
    the engine holds hands it over: the engine keeps recognising it and releases it when it
    gives it back (OBEngineRemoveModel, OBEngineClearModels, or the engine's own release);
    the caller must not use the handle after the free. */
KResult OBEngineAddModelEx(HKObject hEngine, HKObject hModel, uint32_t modelID, OBModelStatus* pStatus);
/** OBEngineAddModelEx that refuses a model without instances. Results: K_OK, the common results
    above. */
KResult OBEngineAddModel(HKObject hEngine, HKObject hModel, uint32_t modelID);
/** Gives back the model held under modelID; it stays the caller's (a model freed while held
    is released now). Results: K_OK, the common results above, K_E_ARGUMENT (parameter
    modelID) when no model is held under modelID. */
KResult OBEngineRemoveModel(HKObject hEngine, uint32_t modelID);
/** Gives back every model the engine holds (releasing those freed while held). Results: K_OK,
    the common results above. */
KResult OBEngineClearModels(HKObject hEngine);
/** Sets *pCount to the number of models held. Results: K_OK, the common results above. */
KResult OBEngineGetModelCount(HKObject hEngine, int32_t* pCount);
/** Returns the number of models held and, when arModelIds is not NULL, fills it with their ids
    in order of addition (size it by a first call with NULL). Results: the count, the common
    results above. */
KResult OBEngineGetModelIds(HKObject hEngine, uint32_t* arModelIds);

/** Learns one frame of the set size, a kpfRgb image as for OBEngineSegment, into the
    background: *pHBackground is the engine's own
    image (never release it) and *pNeedMoreFrames says whether the background still needs
    frames. Results: K_OK, the common results above. */
KResult OBEngineLearnBackground(HKObject hEngine, HKImage hImage, HKImage* pHBackground, KBool* pNeedMoreFrames);
/** Forgets the learned background: the next frame starts a new one. Results: K_OK, the common
    results above. */
KResult OBEngineResetBackgroundLearning(HKObject hEngine);

/** Sets *pSize to the bytes of a colour model blob (object and holder alike). Results: K_OK,
    the common results above. */
KResult OBEngineGetObjectModelSize(HKObject hEngine, uint32_t* pSize);
/** Writes the object colour model into the caller's buffer of bufferSize bytes and sets *pSize
    to the bytes written. Results: K_OK, the common results above, K_E_ARGUMENT (parameter
    bufferSize) when bufferSize is below the blob size (OBEngineGetObjectModelSize); nothing is
    written then and *pSize is left as it was. */
KResult OBEngineSaveObjectModelToMemoryEx(HKObject hEngine, void* pBuffer, uint32_t bufferSize, uint32_t* pSize);
/** OBEngineSaveObjectModelToMemoryEx without the size (a short buffer refused alike). */
KResult OBEngineSaveObjectModelToMemory(HKObject hEngine, void* pBuffer, uint32_t bufferSize);
/** Replaces the object colour model with the blob at pBuffer (only read). Results: K_OK, the
    common results above, K_E_ARGUMENT (parameter bufferSize) when bufferSize is below the
    blob size. */
KResult OBEngineLoadObjectModelFromMemory(HKObject hEngine, const void* pBuffer, uint32_t bufferSize);
/** OBEngineLoadObjectModelFromMemory for the holder colour model. */
KResult OBEngineLoadHolderModelFromMemory(HKObject hEngine, const void* pBuffer, uint32_t bufferSize);
/** Empties the object colour model. Results: K_OK, the common results above. */
KResult OBEngineResetObjectModel(HKObject hEngine);
/** Empties the holder colour model. Results: K_OK, the common results above. */
KResult OBEngineResetHolderModel(HKObject hEngine);

K_EXTERN_C_END

#endif /* OBENGINE_H */
