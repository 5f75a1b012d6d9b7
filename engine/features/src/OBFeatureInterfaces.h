// The interfaces through which the engine drives feature extraction, templates and
// matching without knowing their insides, and the type ids every implementation
// reports. A type id is unique within its own family only (media, extractors,
// templates, matchers and details count separately).
#pragma once

#include <cstdint>

#include "OBImageMedia.h"

namespace Kestrel {
namespace Orbiscan {
namespace Internal {

// Type ids and versions, by family.
constexpr uint32_t kExtractorKmsfTypeId = 3;
constexpr uint32_t kExtractorKmsfVersion = 0;
constexpr uint32_t kExtractorTextureTypeId = 6;
constexpr uint32_t kExtractorTextureVersion = 1;
constexpr uint32_t kTemplateKmsfTypeId = 2;
constexpr uint32_t kTemplateKmsfVersion = 1;
constexpr uint32_t kTemplateTextureTypeId = 6;
constexpr uint32_t kTemplateTextureVersion = 1;
constexpr uint32_t kMatcherKmsfTypeId = 2;
constexpr uint32_t kMatcherKmsfVersion = 0;
constexpr uint32_t kMatchingDetailsKmsfTypeId = 0;
constexpr uint32_t kMatchingDetailsKmsfVersion = 0;

class IFtrTemplate;

// Every operation with an out-pointer refuses NULL with KArgumentNullException
// ("<name> is NULL"); other failures are thrown as the KException family.
class IExtractor : public IFtrTypeId {
 public:
  // *pExtracted is 1 when pTemplate (the caller's) was filled; 0 leaves it unchanged.
  virtual void Extract(IMedia* pMedia, IFtrTemplate* pTemplate, int32_t* pExtracted) = 0;
  // The blob size of the templates this extractor produces.
  virtual void GetTemplateSize(uint32_t* pSize) = 0;
};

// A serialisable template. Its blob is little-endian and starts with three 32-bit
// words: type id, total size in bytes, version.
class IFtrTemplate : public IFtrTypeId {
 public:
  // Replaces the template by the blob; *pSize receives the bytes consumed.
  virtual void Deserialize(const uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) = 0;
  // Writes the blob; *pSize receives the bytes written.
  virtual void Serialize(uint8_t* pBuffer, uint32_t bufferSize, uint32_t* pSize) const = 0;
  // The template's contiguous memory image, the blob's bytes on a little-endian
  // machine; valid while the template lives unchanged.
  virtual void GetBuffer(const uint8_t** pBuffer) const = 0;
  // The size Serialize would write now.
  virtual void GetSize(uint32_t* pSize) const = 0;
  // 1 when the template holds enough features to be matched.
  virtual void IsUsable(int32_t* pValue) const = 0;
};

class IMatchingDetails : public IFtrTypeId {};

// Compares one test template with model templates. The order is fixed:
// SetTestTemplate, Match once per model template, EndMatching.
class IMatcher : public IFtrTypeId {
 public:
  // Keeps a copy of the test template; NULL leaves an empty one.
  virtual void SetTestTemplate(const IFtrTemplate* pTestTemplate) = 0;
  // *ppDetails points at details the matcher owns until its next Match or
  // SetTestTemplate; they always hold at least one record.
  virtual void Match(const IFtrTemplate* pModelTemplate, IMatchingDetails** ppDetails) = 0;
  virtual void EndMatching() = 0;
  virtual void Reserved() = 0;
};

// No virtual destructor on purpose: an object is always destroyed through its own
// class, never through this interface.
class IRecognitionDetails {
 public:
  virtual void GetSimilarity(int32_t* pSimilarity) const = 0;

 protected:
  ~IRecognitionDetails() = default;
};

}  // namespace Internal
}  // namespace Orbiscan
}  // namespace Kestrel
