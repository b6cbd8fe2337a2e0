// A fast streaming reader for the common form of a worksheet part, feeding an XmlHandler the
// same events expat gives it. It takes UTF-8 documents with ASCII element and attribute names,
// comments, processing instructions and CDATA sections, the five predefined entities and
// character references. Anything else, malformed or merely unusual (another encoding, a
// document type declaration, a name outside ASCII, a very long token), it declines: the caller
// then reads the part again with expat, which accepts or refuses it exactly as before.
#pragma once

#include <string_view>

#include "core/parallel.hpp"
#include "io/xml/xlsx_xml.hpp"
#include "io/zip/xlsx_zip.hpp"

namespace vorn {

// Reads the part whose bytes `read` yields into the handler. True when the whole part was read
// and the handler stayed content; false when the part was declined or the handler stopped (the
// handler has then seen a prefix of the part's events and must be discarded). Errors of `read`
// itself propagate.
bool scan_xml(const XmlReadFn& read, XmlHandler& handler);

// scan_xml over the named zip entry; with `spare`, a large entry is inflated ahead on a spare
// thread (io/zip/entry_stream.hpp).
bool scan_entry(const ZipArchive& zip, std::string_view name, const EntryLimits& limits,
                XmlHandler& handler, SpareThreads* spare = nullptr);

}  // namespace vorn
