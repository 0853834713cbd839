/*
 * Keeps no registry in memory between calls. The functions that read or change keys build one
 * UTF-8 key name with FullPath and hand a lambda to Query or Modify, which load the whole file,
 * run the lambda on the parsed keys and drop them again, so the next call sees what other
 * processes wrote. Modify writes back through Format and Replace only when the lambda asks for it.
 * s_registryLock guards the chosen file name and keeps threads apart, while CStoreLock does the
 * same between processes. Lines that Parse refuses travel along as raw text that lookups pass
 * over.
 */
#include "platform/registry/registry.h"

#include "base/os/win32/exe/errassert.h"
#include "base/os/win32/osansi.h"
#include "base/os/win32/oscritsect.h"
#include "base/rtl/rtllog.h"
#include "base/rtl/rtlstr.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace {

struct Value
{
    std::string name; // UTF-8; empty for a line kept as it was
    int type;         // REG_TYPE_NONE: an unparsable line kept in `raw`
    std::string text; // REG_TYPE_SZ, UTF-8
    // Holds data only for REG_TYPE_DWORD, as `text` does only for REG_TYPE_SZ.
    uint32_t number;
    std::string raw;
};

// Keys and their values stay in file order, so a rewrite puts each value back under the header it
// was read from.
struct Key
{
    std::string path; // "HKCU\Software\..." as written; empty for a raw header
    std::string raw;  // an unparsable header line, kept
    std::vector<Value> values;
};

struct RegistryStore
{
    std::vector<Key> keys;
};

CritSect s_registryLock;
std::u16string s_file; // empty: the default
void (*s_beforeReplace)();

// Indexed by ERegRoot, so the order must follow the enum. ParseHeader demands this very spelling,
// case included: a "[hkcu\Software]" header is refused.
const char* const ROOT_NAMES[] = {"HKLM", "HKCU"};

std::string ToUtf8(const char16_t* s)
{
    const unsigned bytes = StrUtf8Bytes(s) + 1;
    std::string out(bytes, '\0');
    out.resize(StrToUtf8(out.data(), s, bytes));
    return out;
}

std::u16string RegistryFromUtf8(const std::string& s)
{
    // One unit per byte is room enough, since UTF-8 never takes fewer bytes than UTF-16 takes
    // units: three bytes give one unit, four give two. The extra unit is for the terminator.
    std::u16string out(s.size() + 1, u'\0');
    out.resize(StrFromUtf8(out.data(), s.c_str(), unsigned(out.size())));
    return out;
}

char Lower(char c)
{
    // Bytes of multi-byte UTF-8 characters are 0x80 or above and pass unchanged, so folding by
    // bytes cannot mix up two characters.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

// "HKCU\a\b" from a root and a path with any slashes, repeated or trailing.
bool FullPath(int root, const char16_t* path, std::string* out)
{
    // Must come before ROOT_NAMES is indexed, as the root is a plain int from the caller.
    if (root != REG_ROOT_LOCAL_MACHINE && root != REG_ROOT_CURRENT_USER)
        return false;
    *out = ROOT_NAMES[root];
    std::string p = ToUtf8(path);
    std::string part;
    // Runs one step past the end with a made-up backslash, so the last part is flushed by the same
    // branch as the others. Empty parts are dropped: root 1 with "Software//Tallowin\" gives
    // "HKCU\Software\Tallowin", and an empty path gives just "HKCU".
    for (size_t i = 0; i <= p.size(); ++i) {
        const char c = i < p.size() ? p[i] : '\\';
        if (c == '\\' || c == '/') {
            if (!part.empty())
                *out += "\\" + part;
            part.clear();
        } else if (c == '[' || c == ']' || c == '\n' || c == '\r') {
            return false; // cannot be written in a header
        } else {
            part += c;
        }
    }
    return true;
}

bool Posix(char* dest, const std::u16string& path)
{
    return OsPathToPosix(dest, path.c_str(), OS_POSIX_PATH_BYTES);
}

// The store's file and the folder it lives in (created when asked).
bool StorePath(std::u16string* file, bool create)
{
    // Reads s_file, so the caller must hold s_registryLock.
    if (!s_file.empty()) {
        *file = s_file;
        return true;
    }
    char16_t folder[MAX_PATH];
    if (!OsGetUserFolder(OS_FOLDER_CONFIG, folder, MAX_PATH, create))
        return false;
    std::u16string dir = std::u16string(folder) + u"\\Tallowin";
    // Only Modify passes `create`; a query on a machine without the folder does not make it.
    if (create && OsGetFileAttributes(dir.c_str()) == OS_INVALID_FILE_ATTRIBUTES &&
        !OsCreateDirectory(dir.c_str()))
        return false;
    *file = dir + u"\\registry";
    return true;
}

// --------------------------------------------------------------------------
// The file's text.

std::string Quote(const std::string& s)
{
    std::string out = "\"";
    // Line ends have to be escaped because Parse cuts the text at every LF before Unquote sees it.
    // Quote and Unquote must know the same set of escapes.
    for (char c : s) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
                break;
        }
    }
    return out + "\"";
}

// Reads a quoted text at *pos; false when it is not one.
bool Unquote(const std::string& line, size_t* pos, std::string* out)
{
    size_t i = *pos;
    if (i >= line.size() || line[i] != '"')
        return false;
    // On a failure *out may be left with part of the text and *pos is unmoved; Parse resets the
    // value for that reason.
    out->clear();
    for (++i; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        if (c == '\\') {
            if (++i >= line.size())
                return false;
            switch (line[i]) {
                case '\\':
                    c = '\\';
                    break;
                case '"':
                    c = '"';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                default:
                    // An unknown escape refuses the whole line, which is then kept raw instead of
                    // being rewritten as something else.
                    return false;
            }
        }
        out->push_back(c);
    }
    return false;
}

bool ParseValue(const std::string& line, Value* value)
{
    size_t pos = 0;
    if (!Unquote(line, &pos, &value->name) || pos >= line.size() || line[pos] != '=')
        return false;
    const std::string rest = line.substr(pos + 1);
    if (rest.compare(0, 3, "sz:") == 0) {
        // Starts after "sz:" and must end exactly at the end of the line: anything behind the
        // closing quote makes the line unparsable.
        size_t p = 3;
        if (!Unquote(rest, &p, &value->text) || p != rest.size())
            return false;
        value->type = REG_TYPE_SZ;
        return true;
    }
    if (rest.compare(0, 6, "dword:") == 0) {
        const std::string digits = rest.substr(6);
        // Exactly the eight digits Format writes, so the shifts below cannot push a digit out of
        // 32 bits.
        if (digits.size() != 8)
            return false;
        uint32_t n = 0;
        for (char c : digits) {
            unsigned d;
            if (c >= '0' && c <= '9')
                d = unsigned(c - '0');
            else if (Lower(c) >= 'a' && Lower(c) <= 'f')
                d = unsigned(Lower(c) - 'a' + 10);
            else
                return false;
            // For "0000001f" n is 1 after the seventh digit, then (1 << 4) | 15 = 31.
            n = (n << 4) | d;
        }
        value->number = n;
        value->type = REG_TYPE_DWORD;
        return true;
    }
    return false;
}

bool ParseHeader(const std::string& line, std::string* path)
{
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return false;
    *path = line.substr(1, line.size() - 2);
    // Without a backslash `cut` is npos and the root is the whole path, so a bare "[HKCU]" header
    // is accepted.
    const size_t cut = path->find('\\');
    const std::string root = path->substr(0, cut);
    if (root != ROOT_NAMES[0] && root != ROOT_NAMES[1])
        return false;
    if (path->find_first_of("[]") != std::string::npos)
        return false;
    // Refuses empty parts. FullPath never produces them, so a key named that way could not be
    // found by any caller.
    if (cut != std::string::npos &&
        (cut + 1 >= path->size() || path->find("\\\\") != std::string::npos ||
         path->back() == '\\'))
        return false;
    return true;
}

void Parse(const std::string& text, const std::u16string& file, RegistryStore* store)
{
    size_t start = 0;
    unsigned lineNo = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        // Blank lines and comments are not stored, so the next rewrite of the file leaves them
        // out.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            Key key;
            if (!ParseHeader(line, &key.path)) {
                LOG_AT_W(1, u"Registry store %s line %u: key refused, cannot be parsed",
                         file.c_str(), lineNo);
                // ParseHeader may already have filled the path. It must be empty for Format to
                // write `raw` and for FindKey to pass the key over. The key is still added, so
                // that the values below it do not fall to the key before it.
                key.path.clear();
                key.raw = line;
            }
            store->keys.push_back(std::move(key));
            continue;
        }
        Value value{};
        if (!ParseValue(line, &value)) {
            LOG_AT_W(1, u"Registry store %s line %u: value refused, cannot be parsed", file.c_str(),
                     lineNo);
            // Throws away what ParseValue filled in before it failed and puts the type back to
            // REG_TYPE_NONE.
            value = Value{};
            value.raw = line;
        }
        // Values above the first header need a holder, or back() would be called on an empty
        // vector. Its raw text is written as a comment line, which the next load skips before
        // making the same holder again.
        if (store->keys.empty()) {
            Key key;
            key.raw = "; values without a key";
            store->keys.push_back(std::move(key));
        }
        store->keys.back().values.push_back(std::move(value));
    }
}

std::string Format(const RegistryStore& store)
{
    std::string out;
    for (const Key& key : store.keys) {
        out += key.path.empty() ? key.raw : "[" + key.path + "]";
        out += '\n';
        for (const Value& v : key.values) {
            if (v.type == REG_TYPE_SZ) {
                out += Quote(v.name) + "=sz:" + Quote(v.text);
            } else if (v.type == REG_TYPE_DWORD) {
                char hex[9];
                // Highest digit first: the shift runs from 28 down to 0, so 0x1f gives six zeros,
                // then '1' at shift 4 and 'f' at shift 0.
                for (int i = 0; i < 8; ++i)
                    hex[i] = "0123456789abcdef"[(v.number >> (28 - 4 * i)) & 0xf];
                hex[8] = 0;
                out += Quote(v.name) + "=dword:" + hex;
            } else {
                out += v.raw;
            }
            out += '\n';
        }
    }
    return out;
}

// --------------------------------------------------------------------------
// Loading and replacing under the lock file.

class CStoreLock
{
  public:
    // Locks a file of its own beside the store, because Replace renames a new file over the store:
    // a lock on the store itself would stay with the old file while another process locked the new
    // one.
    CStoreLock(const std::u16string& file, bool exclusive)
    {
        char posix[OS_POSIX_PATH_BYTES];
        if (!Posix(posix, file + u".lock"))
            return;
        m_fd = open(posix, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd >= 0) {
            int r;
            // A signal can interrupt the wait, which is then taken up again.
            do {
                r = flock(m_fd, exclusive ? LOCK_EX : LOCK_SH);
            } while (r != 0 && errno == EINTR);
        }
    }
    ~CStoreLock()
    {
        if (m_fd >= 0)
            close(m_fd); // releases the lock
    }
    bool Held() const { return m_fd >= 0; }

  private:
    int m_fd = -1;
};

// False when the file exists but cannot be read.
bool Load(const std::u16string& file, RegistryStore* store)
{
    char posix[OS_POSIX_PATH_BYTES];
    if (!Posix(posix, file))
        return false;
    const int fd = open(posix, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // No file yet counts as an empty store, so the first write can create it. Any other error
        // returns false, which keeps Modify from replacing a store it could not read.
        if (errno == ENOENT)
            return true;
        LOG_AT_W(2, u"Registry store %s cannot be read (%d)", file.c_str(), errno);
        return false;
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof(buf));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            LOG_AT_W(2, u"Registry store %s cannot be read (%d)", file.c_str(), errno);
            close(fd);
            return false;
        }
        if (!n)
            break;
        text.append(buf, size_t(n));
    }
    close(fd);
    Parse(text, file, store);
    return true;
}

bool RegistryWriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        // write may take only part of the text; the next round goes on from there.
        done += size_t(n);
    }
    return true;
}

// The temporary name is fixed, so the caller must hold the exclusive CStoreLock, or two writers
// would fill the same file.
bool Replace(const std::u16string& file, const RegistryStore& store)
{
    char posix[OS_POSIX_PATH_BYTES];
    char temp[OS_POSIX_PATH_BYTES];
    if (!Posix(posix, file) || !Posix(temp, file + u".tmp"))
        return false;
    const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        LOG_AT_W(2, u"Registry store %s cannot be written (%d)", file.c_str(), errno);
        return false;
    }
    // The data must be on disk before the rename. Otherwise a crash could leave the new name
    // pointing at a file whose contents never arrived.
    const bool ok = RegistryWriteAll(fd, Format(store)) && fsync(fd) == 0;
    // Saved now because close may change errno before it is logged.
    const int error = errno;
    close(fd);
    if (!ok) {
        LOG_AT_W(2, u"Registry store %s cannot be written (%d)", file.c_str(), error);
        unlink(temp);
        return false;
    }
    // Runs with both locks held: a hook that reads or writes the store itself would wait for ever.
    if (s_beforeReplace)
        s_beforeReplace();
    if (rename(temp, posix) != 0) {
        LOG_AT_W(2, u"Registry store %s cannot be replaced (%d)", file.c_str(), errno);
        unlink(temp);
        return false;
    }
    // Make the rename itself durable.
    std::string folder(posix);
    const size_t slash = folder.rfind('/');
    // "/a/registry" gives "/a", "/registry" gives "/" and a bare "registry" gives ".".
    folder = slash == std::string::npos ? "." : (slash ? folder.substr(0, slash) : "/");
    const int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failure here is not reported, as the new store is already in place.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

// The result points into store->keys, so adding or erasing a key makes it invalid. With duplicate
// headers the first one wins.
Key* FindKey(RegistryStore* store, const std::string& path)
{
    for (Key& key : store->keys) {
        if (!key.path.empty() && SameName(key.path, path))
            return &key;
    }
    return nullptr;
}

Value* FindValue(Key* key, const std::string& name)
{
    for (Value& v : key->values) {
        // Refused lines are skipped, so writing a name whose line was refused appends a new value
        // and leaves the raw line where it is.
        if (v.type != REG_TYPE_NONE && SameName(v.name, name))
            return &v;
    }
    return nullptr;
}

bool HasSubkeys(const RegistryStore& store, const std::string& path)
{
    // The backslash keeps siblings out: "HKCU\Soft" is no parent of "HKCU\Software".
    const std::string prefix = path + "\\";
    for (const Key& key : store.keys) {
        if (key.path.size() > prefix.size() && SameName(key.path.substr(0, prefix.size()), prefix))
            return true;
    }
    return false;
}

// Runs `change` on the loaded store and writes it back when it says so.
template <class F>
bool Modify(F change)
{
    // The load and the replacement happen under one exclusive lock, so no other writer's change
    // can slip in between and be lost.
    CCritSectLock guard(&s_registryLock);
    std::u16string file;
    if (!StorePath(&file, true))
        return false;
    CStoreLock lock(file, true);
    if (!lock.Held())
        return false;
    RegistryStore store;
    if (!Load(file, &store))
        return false;
    // `change` returning false fails the call with nothing written. Returning true with `write`
    // still false succeeds without touching the store, as when a key to create is already there.
    bool write = false;
    if (!change(&store, &write))
        return false;
    return !write || Replace(file, store);
}

template <class F>
bool Query(F look)
{
    CCritSectLock guard(&s_registryLock);
    std::u16string file;
    if (!StorePath(&file, false))
        return false;
    // Held() is not asked: before the first write the folder may be missing, so that no lock file
    // can be made, and Load then yields an empty store.
    CStoreLock lock(file, false);
    RegistryStore store;
    if (!Load(file, &store))
        return false;
    return look(&store);
}

} // namespace

void RegStoreSetFile(const char16_t* path)
{
    CCritSectLock guard(&s_registryLock);
    // An empty string means the default again, see StorePath.
    s_file = path ? path : u"";
}

void RegStoreSetBeforeReplaceHook(void (*hook)())
{
    s_beforeReplace = hook;
}

bool RegStoreKeyExists(int root, const char16_t* path)
{
    std::string full;
    if (!FullPath(root, path, &full))
        return false;
    return Query([&](RegistryStore* store) { return FindKey(store, full) != nullptr; });
}

bool RegStoreCreateKey(int root, const char16_t* path)
{
    std::string full;
    if (!FullPath(root, path, &full))
        return false;
    return Modify([&](RegistryStore* store, bool* write) {
        // Every missing parent comes first.
        size_t at = full.find('\\');
        // For "HKCU\Software\Tallowin" the rounds look at "HKCU", "HKCU\Software" and the full
        // path. All missing keys go out in one rewrite, so a crash cannot leave only some of them.
        while (true) {
            const std::string part = at == std::string::npos ? full : full.substr(0, at);
            // The bare root gets no key of its own.
            if (part != ROOT_NAMES[root] && !FindKey(store, part)) {
                Key key;
                key.path = part;
                store->keys.push_back(std::move(key));
                *write = true;
            }
            if (at == std::string::npos)
                break;
            at = full.find('\\', at + 1);
        }
        return true;
    });
}

bool RegStoreDeleteKey(int root, const char16_t* path)
{
    std::string full;
    if (!FullPath(root, path, &full) || full == ROOT_NAMES[root])
        return false;
    return Modify([&](RegistryStore* store, bool* write) {
        Key* key = FindKey(store, full);
        if (!key || HasSubkeys(*store, full))
            return false;
        // Turns the pointer into an index for erase. The key's values go with it, refused lines
        // included.
        store->keys.erase(store->keys.begin() + (key - store->keys.data()));
        *write = true;
        return true;
    });
}

int RegStoreReadValue(int root, const char16_t* path, const char16_t* name, char16_t* dest,
                      unsigned chars, uint32_t* number)
{
    std::string full;
    if (!FullPath(root, path, &full))
        return REG_TYPE_NONE;
    const std::string valueName = ToUtf8(name);
    // Stays REG_TYPE_NONE when the store cannot be loaded or the value is missing, so the result
    // of Query is not needed.
    int type = REG_TYPE_NONE;
    Query([&](RegistryStore* store) {
        Key* key = FindKey(store, full);
        Value* v = key ? FindValue(key, valueName) : nullptr;
        if (!v)
            return false;
        type = v->type;
        // Data is handed out only when the type fits and the caller gave room; a caller may pass
        // null just to learn the type.
        if (type == REG_TYPE_SZ && dest && chars)
            StrCopy(dest, RegistryFromUtf8(v->text).c_str(), chars);
        if (type == REG_TYPE_DWORD && number)
            *number = v->number;
        return true;
    });
    return type;
}

namespace {

bool WriteValue(int root, const char16_t* path, const Value& value)
{
    std::string full;
    if (!FullPath(root, path, &full))
        return false;
    return Modify([&](RegistryStore* store, bool* write) {
        Key* key = FindKey(store, full);
        if (!key)
            return false;
        // An existing value is replaced whole, so its type may change and its name takes the
        // caller's upper and lower case.
        Value* v = FindValue(key, value.name);
        if (v)
            *v = value;
        else
            key->values.push_back(value);
        *write = true;
        return true;
    });
}

} // namespace

bool RegStoreWriteString(int root, const char16_t* path, const char16_t* name, const char16_t* text)
{
    Value v{};
    v.name = ToUtf8(name);
    v.type = REG_TYPE_SZ;
    v.text = ToUtf8(text);
    return WriteValue(root, path, v);
}

bool RegStoreWriteDword(int root, const char16_t* path, const char16_t* name, uint32_t value)
{
    Value v{};
    v.name = ToUtf8(name);
    v.type = REG_TYPE_DWORD;
    v.number = value;
    return WriteValue(root, path, v);
}

bool RegStoreDeleteValue(int root, const char16_t* path, const char16_t* name)
{
    std::string full;
    if (!FullPath(root, path, &full))
        return false;
    const std::string valueName = ToUtf8(name);
    return Modify([&](RegistryStore* store, bool* write) {
        Key* key = FindKey(store, full);
        Value* v = key ? FindValue(key, valueName) : nullptr;
        if (!v)
            return false;
        // Later values move down, so v must not be used after this.
        key->values.erase(key->values.begin() + (v - key->values.data()));
        *write = true;
        return true;
    });
}
