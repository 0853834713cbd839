// cinscript: assembles a cinematic script from text (tools/cinscript/cinscript.h
// has the form) into the bytes the game server streams, or into the lines of
// a game-server script that streams them as message 0x103.
//
//   cinscript SCRIPT.txt -o SCRIPT.bin
//   cinscript SCRIPT.txt --realm [--chunk BYTES] > stream.txt
#include "tools/cinscript/cinscript.h"
#include "tools/cinscript/cinworld.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    const char* input = nullptr;
    const char* output = nullptr;
    bool realm = false;
    unsigned chunk = 1024;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "-o") && i + 1 < argc)
            output = argv[++i];
        else if (!std::strcmp(argv[i], "--realm"))
            realm = true;
        else if (!std::strcmp(argv[i], "--chunk") && i + 1 < argc)
            chunk = unsigned(std::strtoul(argv[++i], nullptr, 0));
        else if (!input && argv[i][0] != '-')
            input = argv[i];
        else {
            std::fprintf(stderr, "cinscript: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (!input || (!output && !realm)) {
        std::fprintf(stderr, "usage: cinscript SCRIPT.txt (-o OUT.bin | --realm [--chunk N])\n");
        return 2;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    if (!CinScriptAssembleFile(input, &bytes, &error)) {
        std::fprintf(stderr, "cinscript: %s\n", error.c_str());
        return 1;
    }
    if (realm)
        std::cout << CinScriptRealmLines(bytes, chunk);
    if (output) {
        std::ofstream out(output, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cinscript: cannot write %s\n", output);
            return 1;
        }
    }
    return 0;
}
