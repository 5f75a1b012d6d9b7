/*
 * Builds the zeroed working record with both symmetric analysis filters unfolded from their stored
 * halves, and later releases it together with the synthesis filters it owns.
 */
#include "WsqContext.h"

#include <cstdlib>
#include <cstring>

#include "KMemory.h"

namespace Kestrel {
namespace Wsq {

// The 9/7 biorthogonal pair that every WSQ file carries in its transform table.
const float kAnalysisLowHalf[5] = {0.852698679009f, 0.377402855613f, -0.110624404418f, -0.023849465020f,
                                   0.037828455507f};
const float kAnalysisHighHalf[4] = {0.788485616406f, -0.418092273222f, -0.040689417609f, 0.064538882629f};

WsqContext* WsqContextCreate() {
  void* block = nullptr;
  if (KAlloc(sizeof(WsqContext), &block) < 0 || !block) return nullptr;
  WsqContext* context = static_cast<WsqContext*>(block);
  // Clears every defined flag, so WsqDequantize returns K_E_FORMAT until a quantisation table is
  // set.
  std::memset(context, 0, sizeof(WsqContext));
  // Mirrors about the centre: k = -4 and k = 4 both read entry 4, filling taps 0 and 8.
  for (int k = -4; k <= 4; k++) context->analysisLow[k + 4] = kAnalysisLowHalf[k < 0 ? -k : k];
  for (int k = -3; k <= 3; k++) context->analysisHigh[k + 3] = kAnalysisHighHalf[k < 0 ? -k : k];
  context->transform.lowPass = nullptr;
  context->transform.highPass = nullptr;
  return context;
}

void WsqContextFree(WsqContext* context) {
  if (!context) return;
  // The filters go first because their pointers live inside the context block.
  KFree(context->transform.lowPass);
  KFree(context->transform.highPass);
  KFree(context);
}

}  // namespace Wsq
}  // namespace Kestrel
