/*
 * Keeps an ordered list of named text attributes in two parallel arrays, converts it to and from
 * text with one entry per line, and fills it with the NIST_COM description of an image. Additions
 * and replacements go through AttributeListSet, which looks a name up with IndexOf and grows the
 * arrays when they are full. The list owns its copies of names and values, and a null value marks
 * an entry that has only a name. Functions that can fail return a negative number on failure. The
 * NistCom functions write the shared image attributes first, then those of their format, and
 * settle the entry count last.
 */
#include "AttributeList.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace Kestrel {
namespace Codec {

namespace {

char* CopyText(const char* text, size_t length) {
  char* copy = static_cast<char*>(malloc(length + 1));
  if (!copy) return nullptr;
  memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

char* CopyText(const char* text) { return CopyText(text, strlen(text)); }

// Compares names exactly, including case, and stops at Count because the slots from there up to
// Capacity may hold null, which strcmp cannot take.
int IndexOf(const char* name, const AttributeList* list) {
  for (int32_t i = 0; i < list->Count; ++i)
    if (strcmp(list->Names[i], name) == 0) return i;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int SetNumber(const char* name, long long value, AttributeList* list) {
  // The longest long long takes 20 characters with its sign, so 32 bytes leave room for the
  // terminator.
  char text[32];
  snprintf(text, sizeof text, "%lld", value);
  return AttributeListSet(name, text, list);
}

}  // namespace

int AttributeListCreate(AttributeList** ppList, int32_t capacity) {
  *ppList = nullptr;
  if (capacity < 0) capacity = 0;
  AttributeList* list = static_cast<AttributeList*>(malloc(sizeof(AttributeList)));
  if (!list) return -2;
  // calloc(0) may hand back null; one slot keeps "no memory" distinguishable.
  size_t slots = capacity > 0 ? (size_t)capacity : 1;
  list->Names = static_cast<char**>(calloc(slots, sizeof(char*)));
  if (!list->Names) {
    free(list);
    return -3;
  }
  list->Values = static_cast<char**>(calloc(slots, sizeof(char*)));
  if (!list->Values) {
    free(list->Names);
    free(list);
    return -4;
  }
  list->Capacity = capacity;
  list->Count = 0;
  *ppList = list;
  return 0;
}

// Resizes only the two arrays; the AttributeList itself stays where it is, so other pointers to it
// remain valid.
int AttributeListResize(AttributeList** ppList, int32_t capacity) {
  AttributeList* list = *ppList;
  if (!list) return AttributeListCreate(ppList, capacity);
  // Never drop entries that are in use.
  if (capacity < list->Count) capacity = list->Count;
  size_t slots = capacity > 0 ? (size_t)capacity : 1;
  char** names = static_cast<char**>(realloc(list->Names, slots * sizeof(char*)));
  if (!names) return -2;
  // Stored before the second realloc is tried, because the old block may already be gone and the
  // list must not keep pointing to it.
  list->Names = names;
  char** values = static_cast<char**>(realloc(list->Values, slots * sizeof(char*)));
  if (!values) return -3;
  list->Values = values;
  // Clears only newly gained slots, since realloc leaves them uninitialised. When the capacity
  // shrinks the loop does not run.
  for (int32_t i = list->Capacity; i < capacity; ++i) names[i] = values[i] = nullptr;
  list->Capacity = capacity;
  return 0;
}

// Sets a value in place if the name exists, so the entry keeps its position and names stay unique;
// otherwise appends. A null value stores a name alone.
int AttributeListSet(const char* name, const char* value, AttributeList* list) {
  int index = IndexOf(name, list);
  if (index >= 0) {
    free(list->Values[index]);
    list->Values[index] = nullptr;
    // If this copy fails, the entry remains in the list without a value.
    if (value && !(list->Values[index] = CopyText(value))) return -2;
    return 0;
  }
  if (list->Count >= list->Capacity) {
    // Grows by a tenth of the capacity but at least by 10: 6 becomes 16, 100 becomes 110, 250
    // becomes 275.
    int32_t grow = list->Capacity / 10 > 10 ? list->Capacity / 10 : 10;
    int r = AttributeListResize(&list, list->Capacity + grow);
    if (r < 0) return r;
  }
  // Both copies are made before Count moves, so a failed allocation adds no half-filled entry.
  char* nameCopy = CopyText(name);
  if (!nameCopy) return -3;
  char* valueCopy = nullptr;
  if (value && !(valueCopy = CopyText(value))) {
    free(nameCopy);
    return -4;
  }
  list->Names[list->Count] = nameCopy;
  list->Values[list->Count] = valueCopy;
  list->Count++;
  return 0;
}

// Hands out a copy that the caller must free. A missing name is an error here, whereas a name
// without a value succeeds with a null result.
int AttributeListGet(char** ppValue, const char* name, const AttributeList* list) {
  *ppValue = nullptr;
  int index = IndexOf(name, list);
  if (index < 0) return -2;
  if (list->Values[index] && !(*ppValue = CopyText(list->Values[index]))) return -3;
  return 0;
}

// Like AttributeListGet, but a missing name is an ordinary answer: 0 for absent, 1 for present,
// negative when the copy fails. The value can be null even with 1.
int AttributeListFind(char** ppValue, const char* name, const AttributeList* list) {
  *ppValue = nullptr;
  int index = IndexOf(name, list);
  if (index < 0) return 0;
  if (list->Values[index] && !(*ppValue = CopyText(list->Values[index]))) return -2;
  return 1;
}

void AttributeListFree(AttributeList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->Count; ++i) {
    free(list->Names[i]);
    free(list->Values[i]);
  }
  free(list->Names);
  free(list->Values);
  free(list);
}

// Splits each line at its first run of blanks: "PPI 500" gives PPI and 500, while "LOSSY" alone
// gives an entry without a value. Later blanks belong to the value, and a repeated name overwrites
// the earlier value.
int AttributeListParse(AttributeList** ppList, const char* text) {
  *ppList = nullptr;
  AttributeList* list = nullptr;
  int r = AttributeListCreate(&list, 100);
  if (r < 0) return r;
  const char* p = text;
  while (*p) {
    const char* name = p;
    while (*p && !IsBlank(*p) && *p != '\n') ++p;
    size_t nameLength = (size_t)(p - name);
    while (IsBlank(*p)) ++p;
    const char* value = p;
    while (*p && *p != '\n') ++p;
    size_t valueLength = (size_t)(p - value);
    while (IsBlank(*p) || *p == '\n') ++p;

    // Only text that starts with a blank or newline gets here with an empty name, because the
    // separators after each line have already been skipped.
    if (nameLength == 0) r = -2;
    else if (nameLength > (size_t)kAttributeTextMax || valueLength > (size_t)kAttributeTextMax)
      r = kAttributeTextTooLong;
    else {
      // Lengths equal to kAttributeTextMax are accepted, and the extra byte holds the terminator.
      char nameText[kAttributeTextMax + 1];
      char valueText[kAttributeTextMax + 1];
      memcpy(nameText, name, nameLength);
      nameText[nameLength] = '\0';
      memcpy(valueText, value, valueLength);
      valueText[valueLength] = '\0';
      r = AttributeListSet(nameText, valueLength ? valueText : nullptr, list);
    }
    if (r < 0) {
      AttributeListFree(list);
      return r;
    }
  }
  *ppList = list;
  return 0;
}

int AttributeListFormat(char** ppText, const AttributeList* list) {
  *ppText = nullptr;
  // Starts at 1 for the terminator; each entry then adds 2 for its space and newline.
  size_t size = 1;
  for (int32_t i = 0; i < list->Count; ++i)
    size += strlen(list->Names[i]) + (list->Values[i] ? strlen(list->Values[i]) : 0) + 2;
  char* text = static_cast<char*>(calloc(size, 1));
  if (!text) return -2;
  char* out = text;
  for (int32_t i = 0; i < list->Count; ++i) {
    size_t n = strlen(list->Names[i]);
    memcpy(out, list->Names[i], n);
    out += n;
    // An entry without a value is written as its name alone, so parsing the text
    // gives the valueless entry back.
    if (list->Values[i]) {
      *out++ = ' ';
      n = strlen(list->Values[i]);
      memcpy(out, list->Values[i], n);
      out += n;
    }
    *out++ = '\n';
  }
  // Turns the last newline into the terminator, so the text ends without one. An empty list yields
  // an empty string.
  if (out > text) out[-1] = '\0';
  *ppText = text;
  return 0;
}

namespace {

// Runs the steps of a builder; a list created here is released when a step fails.
template <class Steps>
int Build(AttributeList** ppList, Steps&& steps) {
  // A list passed in by the caller is not freed on failure and keeps the entries set before the
  // failing step.
  bool created = *ppList == nullptr;
  if (created) {
    int r = AttributeListCreate(ppList, 6);
    if (r < 0) return r;
  }
  int r = steps(*ppList);
  if (r < 0 && created) {
    AttributeListFree(*ppList);
    *ppList = nullptr;
  }
  return r;
}

int AddImageAttributes(AttributeList* list, int width, int height, int depth, int ppi, int lossy) {
  int r;
  // A new list begins with the count entry; its value is settled last.
  if (list->Count == 0 && (r = AttributeListSet("NIST_COM", "0", list)) < 0) return r;
  if ((r = SetNumber("PIX_WIDTH", width, list)) < 0) return r;
  if ((r = SetNumber("PIX_HEIGHT", height, list)) < 0) return r;
  if ((r = SetNumber("PIX_DEPTH", depth, list)) < 0) return r;
  if ((r = SetNumber("PPI", ppi, list)) < 0) return r;
  // A lossy history survives: a stored non-zero LOSSY is kept when this encoding is
  // lossless. An entry without a value tells nothing and is replaced.
  int index = IndexOf("LOSSY", list);
  const char* stored = index >= 0 ? list->Values[index] : nullptr;
  // With "1" stored and lossy 0, the "1" stays; with "0" stored and lossy 1, it becomes "1".
  if (!stored || strcmp(stored, "0") == 0 || lossy != 0)
    if ((r = SetNumber("LOSSY", lossy, list)) < 0) return r;
  return 0;
}

}  // namespace

int NistComAddImageAttributes(AttributeList** ppList, int width, int height, int depth, int ppi, int lossy) {
  return Build(ppList, [&](AttributeList* list) {
    int r = AddImageAttributes(list, width, height, depth, ppi, lossy);
    // In a list started here NIST_COM is already an entry, so Count includes it: a new list ends
    // with "6".
    return r < 0 ? r : SetNumber("NIST_COM", list->Count, list);
  });
}

int NistComAddJpeglAttributes(AttributeList** ppList, int width, int height, int depth, int ppi, int lossy,
                              int componentCount, const int* horzFactors, const int* vertFactors,
                              int interleaved, int predictor) {
  return Build(ppList, [&](AttributeList* list) {
    int r = AddImageAttributes(list, width, height, depth, ppi, lossy);
    if (r < 0) return r;
    if (componentCount == 1) {
      if ((r = AttributeListSet("COLORSPACE", "GRAY", list)) < 0) return r;
    } else if (componentCount > 1) {
      if ((r = SetNumber("NUM_COMPONENTS", componentCount, list)) < 0) return r;
      // Each pair needs at most 24 characters, a colon and two 11-character numbers with their
      // comma. The first has no colon, which leaves the byte for the terminator.
      char factors[4 * 24];
      int n = 0;
      // Writes pairs such as "2,2:1,1:1,1" for three components. At most four are written, though
      // NUM_COMPONENTS holds the full count.
      for (int i = 0; i < componentCount && i < 4; ++i)
        n += snprintf(factors + n, sizeof factors - n, i ? ":%d,%d" : "%d,%d", horzFactors[i], vertFactors[i]);
      if ((r = AttributeListSet("HV_FACTORS", factors, list)) < 0) return r;
      if ((r = SetNumber("INTERLEAVE", interleaved, list)) < 0) return r;
    }
    if ((r = AttributeListSet("COMPRESSION", "JPEGL", list)) < 0) return r;
    if ((r = SetNumber("JPEGL_PREDICT", predictor, list)) < 0) return r;
    // Must come after the last addition; a new list ends with 9 entries for one component and 11
    // for several.
    return SetNumber("NIST_COM", list->Count, list);
  });
}

int NistComAddWsqAttributes(AttributeList** ppList, int width, int height, int depth, int ppi, int lossy,
                            double bitRate) {
  return Build(ppList, [&](AttributeList* list) {
    int r = AddImageAttributes(list, width, height, depth, ppi, lossy);
    if (r < 0) return r;
    if ((r = AttributeListSet("COLORSPACE", "GRAY", list)) < 0) return r;
    if ((r = AttributeListSet("COMPRESSION", "WSQ", list)) < 0) return r;
    char rate[64];
    // Writes six decimals, so 0.75 is stored as "0.750000" in the C locale.
    snprintf(rate, sizeof rate, "%f", bitRate);
    if ((r = AttributeListSet("WSQ_BITRATE", rate, list)) < 0) return r;
    return SetNumber("NIST_COM", list->Count, list);
  });
}

}  // namespace Codec
}  // namespace Kestrel
