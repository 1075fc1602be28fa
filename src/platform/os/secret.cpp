/*
 * Keeps named secrets in one of two places and sends each load and save to the one in use.
 * SecretStoreInit or SecretStoreUseFile has to run first, since SecretLoad and SecretSave return
 * false while no back end is chosen. Both functions share the chosen back end and the file path.
 * The path stays set even when the service is chosen, so a load can fall back to the file. The
 * file side works on the whole store at once: read everything into a map, change one entry, write
 * everything back.
 */
#include "platform/os/secret.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/os/files.h"
#include "platform/os/folders.h"

namespace {

SecretBackend backend = SECRET_BACKEND_NONE;
// Empty means there is no file to use; SecretLoad and SecretSave check that before calling the
// file functions.
std::string filePath;

// Largest secret file read; the store holds a few short passwords.
constexpr long kMaxFileBytes = 64 * 1024;

// The static schema starts zeroed and is filled on the first call. Only the first attribute slot
// is set, so the zeroed slot after it ends the list. Lookup, store and clear must use the same
// schema and attribute name to find each other's items.
const SecretSchema* Schema()
{
    static SecretSchema schema{};
    if (!schema.name) {
        schema.name = "org.zynorace.Setting";
        schema.flags = SECRET_SCHEMA_NONE;
        schema.attributes[0].name = "key";
        schema.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
    }
    return &schema;
}

// Refuses control characters because tab (9) and newline (10) separate the fields and lines of the
// file. The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
// count as below 32 and be refused.
bool PlainValue(const char* s)
{
    for (; *s; s++)
        if ((unsigned char)*s < 32 || *s == 127)
            return false;
    return true;
}

// The file's entries, one "key<TAB>value" line each. False when the file exists but cannot
// be read; a missing file is an empty store.
bool ReadEntries(std::map<std::string, std::string>* out)
{
    out->clear();
    FILE* f = OpenFile(filePath.c_str(), "rb");
    if (!f)
        return true;
    std::string text;
    char buf[4096];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        // The limit is tested after each block of up to 4096 bytes, so a huge file is given up
        // early. A file of exactly 65536 bytes still passes; one more byte fails it.
        if (long(text.size()) > kMaxFileBytes) {
            ok = false;
            break;
        }
    }
    // fread returns 0 both at the end of the file and on an error; only ferror tells them apart.
    if (std::ferror(f))
        ok = false;
    std::fclose(f);
    if (!ok)
        return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline. With "a<TAB>1", a newline and "b<TAB>2" (7 bytes),
        // the first line ends at 3 and pos becomes 4; the second ends at 7 and pos becomes 8,
        // which stops the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0)
            continue;  // not an entry: skipped, never taken as one
        // The split is at the first tab, so a second tab lands in the value and PlainValue drops
        // the line. When a key occurs twice, the later line wins. Skipped lines are not in the
        // map, so the next WriteEntries leaves them out.
        std::string value = line.substr(tab + 1);
        if (!PlainValue(value.c_str()))
            continue;
        (*out)[line.substr(0, tab)] = value;
    }
    return true;
}

bool WriteEntries(const std::map<std::string, std::string>& entries)
{
    std::string resolved = ResolvePath(filePath.c_str());
    // An empty store is kept as no file at all, which ReadEntries reads back as no entries.
    if (entries.empty()) {
        struct stat st;
        if (stat(resolved.c_str(), &st) != 0)
            return true;
        return DeleteFile(resolved.c_str());
    }
    AtomicFileWriter w;
    if (!w.Open(resolved.c_str()))
        return false;
    // Private before the first secret byte is written.
    if (fchmod(fileno(w.File()), 0600) != 0)
        return false;
    for (const auto& [key, value] : entries)
        std::fprintf(w.File(), "%s\t%s\n", key.c_str(), value.c_str());
    return w.Commit();
}

bool FileLoad(const char* key, std::string* value)
{
    std::map<std::string, std::string> entries;
    if (!ReadEntries(&entries))
        return false;
    auto it = entries.find(key);
    if (it == entries.end())
        return false;
    *value = it->second;
    return true;
}

bool FileSave(const char* key, const char* value)
{
    std::map<std::string, std::string> entries;
    // A failed read must stop here: going on with a partial map would write the file back without
    // the entries that were not read.
    if (!ReadEntries(&entries))
        return false;
    auto it = entries.find(key);
    if (!*value) {
        if (it == entries.end())
            return true;
        entries.erase(it);
    } else {
        // An unchanged value returns early, which spares rewriting the file.
        if (it != entries.end() && it->second == value)
            return true;
        entries[key] = value;
    }
    return WriteEntries(entries);
}

bool ServiceLoad(const char* key, std::string* value)
{
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", key, nullptr);
    // An error and a null result differ: null without an error means nothing is stored under the
    // key. Both return false, and SecretLoad then tries the file.
    if (error) {
        g_error_free(error);
        return false;
    }
    if (!secret)
        return false;
    *value = secret;
    // The string belongs to libsecret's allocator, so it is copied first and released with the
    // matching call.
    secret_password_free(secret);
    return true;
}

bool ServiceSave(const char* key, const char* value)
{
    GError* error = nullptr;
    // An empty value means removal here as in FileSave, so callers see the same rule with either
    // back end.
    if (!*value) {
        secret_password_clear_sync(Schema(), nullptr, &error, "key", key, nullptr);
    } else {
        std::string label = std::string("Zynorace ") + key;
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                   nullptr, &error, "key", key, nullptr);
    }
    if (error) {
        g_error_free(error);
        return false;
    }
    return true;
}

}  // namespace

bool SecretServiceAnswers(int timeoutMs)
{
    // Without an address GLib would try to launch a bus through X11; such a session has no
    // Secret Service worth waiting for.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address || !*address)
        return false;

    // Connecting to a socket that nobody serves fails at once; a watchdog thread cancels a
    // handshake with a bus that does not answer.
    GCancellable* cancel = g_cancellable_new();
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers the case where the main thread finishes before this thread starts
        // to wait: the notification is then missed, but finished is already true and nothing is
        // cancelled.
        if (!done.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return finished; }))
            g_cancellable_cancel(cancel);
    });

    bool owned = false;
    GError* error = nullptr;
    // The same cancel object goes to the connection and to the call below, so the watchdog's
    // single time limit spans both.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address,
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, cancel, &error);
    if (bus) {
        // NameHasOwner only asks the bus whether the name is taken at this moment; it does not
        // start the service.
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
            G_DBUS_CALL_FLAGS_NONE, timeoutMs, cancel, &error);
        if (reply) {
            gboolean has = FALSE;
            g_variant_get(reply, "(b)", &has);
            owned = has;
            g_variant_unref(reply);
        }
        g_dbus_connection_close_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    // One error variable is enough: the call is made only when the connection succeeded, so at
    // most one of the two steps has set it.
    if (error)
        g_error_free(error);

    {
        std::lock_guard<std::mutex> guard(lock);
        finished = true;
    }
    // The watchdog uses the lock, the flag and the cancel object by reference, so it must be
    // joined before any of them goes away.
    done.notify_one();
    watchdog.join();
    g_object_unref(cancel);
    return owned;
}

SecretBackend SecretStoreInit(const char* path, int timeoutMs)
{
    filePath = path ? path : "";
    // The wait happens once, here; later loads and saves just follow the stored choice.
    backend = SecretServiceAnswers(timeoutMs) ? SECRET_BACKEND_SERVICE : SECRET_BACKEND_FILE;
    return backend;
}

void SecretStoreUseFile(const char* path)
{
    filePath = path ? path : "";
    backend = SECRET_BACKEND_FILE;
}

void SecretStoreReset()
{
    backend = SECRET_BACKEND_NONE;
    filePath.clear();
}

SecretBackend SecretStoreBackend()
{
    return backend;
}

bool SecretLoad(const char* key, std::string* value)
{
    if (!key || !*key)
        return false;
    switch (backend) {
    case SECRET_BACKEND_SERVICE:
        if (ServiceLoad(key, value))
            return true;
        return !filePath.empty() && FileLoad(key, value);
    case SECRET_BACKEND_FILE: return !filePath.empty() && FileLoad(key, value);
    default: return false;
    }
}

bool SecretSave(const char* key, const char* value)
{
    // These checks apply to both back ends, so a value accepted by one fits the other. A null
    // value is refused, while an empty one passes and removes the key.
    if (!key || !*key || std::strchr(key, '\t') || !PlainValue(key) || !value || !PlainValue(value))
        return false;
    switch (backend) {
    // The file copy has to go on removal too, or SecretLoad would miss in the service, fall back
    // to the file and return the old secret.
    case SECRET_BACKEND_SERVICE:
        if (!ServiceSave(key, value))
            return false;
        // Once the service holds it, a copy left in the file from an earlier run goes.
        if (!filePath.empty())
            FileSave(key, "");
        return true;
    case SECRET_BACKEND_FILE: return !filePath.empty() && FileSave(key, value);
    default: return false;
    }
}
