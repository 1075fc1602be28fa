// The string helpers that write through a data file.
#include "core/datafile.h"
#include "core/strings.h"

#include <vector>

void WriteTextField(DataFile& file, const char* text, int n)
{
    if (n <= 0)
        return;
    int i = 0;
    if (text) {
        for (; i < n - 1 && text[i]; ++i)
            WriteByte(file, static_cast<unsigned char>(text[i]));
    }
    for (; i < n; ++i)
        WriteByte(file, 0);
}

void WriteDisplayText(DataFile& file, const char* text, int n)
{
    if (n <= 0)
        return;
    // Player names and similar fields are small; the heap serves only unusual widths.
    char local[256];
    std::vector<char> large;
    char* field = local;
    if (n > static_cast<int>(sizeof local)) {
        large.resize(static_cast<size_t>(n));
        field = large.data();
    }
    StripColourCodes(field, text, n - 1, 0);
    field[n - 1] = 0;
    WriteBlock(file, field, n);
}
