#include "KException.h"

#include <vector>

namespace Kestrel {

namespace {
KException* g_preallocated = nullptr;
}

KException::KException(KResult code, const KChar* message, KException* inner)
    : code_(code), message_(message ? message : KErrorDefaultMessage(code)), inner_(inner) {}

KException::~KException() { DisposeException(inner_); }

void KException::SetInnerException(KException* inner) {
  if (inner_ != inner) DisposeException(inner_);
  inner_ = inner;
}

void DisposeException(KException* exception) {
  if (exception && exception != g_preallocated) delete exception;
}

void SetPreallocatedException(KException* exception) { g_preallocated = exception; }

void SetLastErrorFromException(const KException& exception) {
  // Innermost first, so each outer record keeps the one before as its inner error.
  std::vector<const KException*> chain;
  for (const KException* e = &exception; e; e = e->GetInnerException()) chain.push_back(e);
  KErrorClear();
  for (size_t i = chain.size(); i-- > 0;) {
    const KException* e = chain[i];
    const KChar* trace = e->GetStackTrace();
    KErrorSetFull(e->GetCode(), e->GetMessage(), e->GetParamName(), (trace && *trace) ? trace : nullptr,
                  e->GetExtraValue(), e->GetExternalError(), i + 1 < chain.size() ? K_TRUE : K_FALSE);
  }
}

}  // namespace Kestrel
