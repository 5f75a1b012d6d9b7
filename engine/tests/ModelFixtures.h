// Models with made-up instances for the engine's tests: keypoint and texture
// templates filled from a seed, square outlines.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "EngineFixtures.h"
#include "OBModelClass.h"

namespace EngineTest {

using Kestrel::Orbiscan::Internal::FtrTemplateKMSF;
using Kestrel::Orbiscan::Internal::FtrTemplateTexture;
using Kestrel::Orbiscan::Internal::OBBox;
using Kestrel::Orbiscan::Internal::OBModel;
using Kestrel::Orbiscan::Internal::OBShape;
using ModelPtr = std::unique_ptr<OBModel, FreeHandle>;
using Bytes = std::vector<uint8_t>;

inline ModelPtr NewModel() { return ModelPtr(new OBModel()); }

inline FtrTemplateKMSF* NewKmsfTemplate(uint32_t count, uint32_t seed) {
  FtrTemplateKMSF* t = new FtrTemplateKMSF();
  t->Allocate(count, Kestrel::Orbiscan::Internal::kKmsfDescriptorLength);
  for (uint32_t i = 0; i < count; ++i) {
    t->X[i] = static_cast<float>(seed + 3 * i);
    t->Y[i] = static_cast<float>(seed + 5 * i) * 0.5f;
    t->direction[i] = 0.01f * static_cast<float>(i + seed);
    t->scale[i] = 1.0f + 0.125f * static_cast<float>(i % 7);
  }
  for (uint32_t i = 0; i < count * Kestrel::Orbiscan::Internal::kKmsfDescriptorLength; ++i)
    t->descriptors[i] = static_cast<uint8_t>(seed * 31 + i * 7);
  return t;
}

inline FtrTemplateTexture* NewTextureTemplate(uint32_t seed) {
  FtrTemplateTexture* t = new FtrTemplateTexture();
  for (uint32_t i = 0; i < t->GetValueCount(); ++i) t->Values()[i] = 0.25f * static_cast<float>(seed + i);
  return t;
}

// A square of the given side around (cx, cy), heading up.
inline OBShape* NewSquare(double cx, double cy, double side) {
  OBShape* shape = new OBShape();
  const double h = side / 2;
  const KPointD corners[] = {{cx - h, cy - h}, {cx + h, cy - h}, {cx + h, cy + h}, {cx - h, cy + h}};
  for (const KPointD& p : corners) shape->AddPoint(&p);
  return shape;
}

struct InstanceSpec {
  bool kmsf;
  bool texture;
  int32_t indexed;
  uint32_t keypoints;
};

// Adds an instance; its box is set (and only kept in the blob when indexed). A
// refused instance leaves its parts with the caller, which releases them here.
inline void AddInstance(OBModel* model, const InstanceSpec& spec, uint32_t seed) {
  const OBBox box = {40.0 + seed, 50.0, 64.0, 64.0, 0.5};
  std::unique_ptr<FtrTemplateKMSF> kmsf(spec.kmsf ? NewKmsfTemplate(spec.keypoints, seed) : nullptr);
  std::unique_ptr<FtrTemplateTexture> texture(spec.texture ? NewTextureTemplate(seed) : nullptr);
  std::unique_ptr<OBShape> outline(NewSquare(100.0 + seed, 80.0, 60.0));
  model->AddInstance(kmsf.get(), texture.get(), spec.indexed, outline.get(), &box);
  kmsf.release();
  texture.release();
  outline.release();
}

inline std::vector<uint32_t> InstanceIds(const OBModel* model) {
  std::vector<uint32_t> ids;
  for (int32_t i = 0; i < model->GetInstanceCount(); ++i) ids.push_back(model->GetInstance(i)->id);
  return ids;
}

inline Bytes Save(const OBModel* model) {
  uint32_t size = 0;
  model->GetSerializedSize(&size);
  Bytes blob(size);
  EXPECT_EQ(size, model->Serialize(blob.data(), size));
  return blob;
}

}  // namespace EngineTest
