// matwrite: writes a material file (magic, version 4, header chunk, layer
// table and optional opaque technique and pass chunks), whole or broken in
// one of the ways downloaded content can be.
//
// Usage: matwrite OUT [--ops 0,13,...] [--textures N] [--sort CLASS]
//                     [--tech BYTES] [--break none|offset|size|texindex|header]
// Each op makes one layer (the file's op numbers), layer i sampling texture
// i modulo the texture count. Exit code 0 on success, 2 for bad arguments,
// 1 when the file cannot be written.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/gr/grmatwrite.h"

namespace {

int Usage()
{
    fprintf(stderr, "usage: matwrite OUT [--ops 0,13,...] [--textures N] [--sort CLASS] "
                    "[--tech BYTES] [--break none|offset|size|texindex|header]\n");
    return 2;
}

bool ParseNumber(const char* text, unsigned long limit, unsigned long* out)
{
    char* end;
    *out = strtoul(text, &end, 10);
    return *text && !*end && *out <= limit;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argv[1][0] == '-')
        return Usage();
    const char* path = argv[1];
    MatWrite::Material m;
    std::string ops = "0";
    unsigned long textures = 1;
    for (int i = 2; i < argc; ++i) {
        const char* arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        unsigned long n;
        if (!strcmp(arg, "--ops")) {
            ops = value;
        } else if (!strcmp(arg, "--textures") && ParseNumber(value, 32, &n) && n) {
            textures = n;
        } else if (!strcmp(arg, "--sort") && ParseNumber(value, 255, &n)) {
            m.sortClass = uint8_t(n);
        } else if (!strcmp(arg, "--tech") && ParseNumber(value, 65536, &n)) {
            m.extra.push_back({"TECH", std::vector<uint8_t>(n, 0x5A)});
        } else if (!strcmp(arg, "--break")) {
            if (!MatWrite::ParseBreak(value, &m.broken))
                return Usage();
        } else {
            return Usage();
        }
    }
    m.layers.clear();
    size_t start = 0;
    while (start <= ops.size()) {
        size_t comma = ops.find(',', start);
        std::string item =
            ops.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        unsigned long op;
        if (!ParseNumber(item.c_str(), 15, &op) || m.layers.size() >= 64)
            return Usage();
        MatWrite::Layer layer;
        layer.op = uint32_t(op);
        layer.texture = uint32_t(m.layers.size() % textures);
        m.layers.push_back(layer);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    m.textureCount = uint8_t(textures);
    std::vector<uint8_t> bytes = MatWrite::Build(m);
    FILE* f = fopen(path, "wb");
    if (!f) {
        fprintf(stderr, "matwrite: cannot write %s\n", path);
        return 1;
    }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = fclose(f) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "matwrite: cannot write %s\n", path);
        return 1;
    }
    printf("%s: %zu bytes, %zu layers\n", path, bytes.size(), m.layers.size());
    return 0;
}
