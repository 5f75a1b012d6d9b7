/* The core runtime: one include for all of it. */
#ifndef KCORE_H
#define KCORE_H

#include "KTypes.h"
#include "KError.h"
#include "KMemory.h"
#include "KObject.h"
#include "KLifecycle.h"
#include "KString.h"
#include "KList.h"
#include "KStream.h"
#include "KFileStream.h"
#include "KMemoryStream.h"
#include "KBinaryReader.h"
#include "KBinaryWriter.h"
#include "KParameter.h"
#include "KProcessorInfo.h"
#include "KDateTime.h"
#include "KStopwatch.h"

#endif /* KCORE_H */
