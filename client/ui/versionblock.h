// The program's version block: version numbers and the descriptive strings of language 0x0411.
#pragma once

struct BriskoVersionString {
    const char* name;
    const char* value;
};

struct BriskoVersionBlock {
    unsigned short fileVersion[4];
    unsigned short productVersion[4];
    const char* fileType;
    const char* operatingSystem;
    unsigned int flags;
    unsigned int language;
    unsigned int codePage;
    const BriskoVersionString* strings;
    int stringCount;
};

extern const BriskoVersionBlock g_versionBlock;
