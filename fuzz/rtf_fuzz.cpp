// RTF contents to text.
#include "fuzzsupport.h"
#include "paper/plaintext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    sj::rtfToText(bytes);
    sj::richTextOf(bytes);
    return 0;
}
