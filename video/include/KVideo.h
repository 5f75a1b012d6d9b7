/* The video library: one include for all of it. */
#ifndef KVIDEO_H
#define KVIDEO_H

#include "KVideoReader.h"
#include "KVideoWriter.h"

#endif /* KVIDEO_H */
