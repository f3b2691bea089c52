/*
 * Keeps an account's settings as a list sorted by key, each with a text value and an optional
 * script callback, and stores them and the account's binary files in one folder. initialize must
 * come first, since it sets the file group and the paths that loading and saving use. Settings are
 * declared with addSetting before load, because load only fills in keys already in the list.
 * Loading runs no callback: apply does that for the whole list, changeSetting for one key. Binary
 * files pass a name check, then are compressed behind a checksum header, and loading reverses
 * this.
 */
#include "Game/Account.h"

#include "Game/AccountIniFile.h"
#include "Game/UserBinaryFile.h"
#include "Kernel/Config/Ini.h"
#include "Kernel/Config/IniUtil.h"
#include "Kernel/Core/Utils.h"
#include "Kernel/Files/ArchiveServiceInterface.h"
#include "Kernel/Files/Checksum.h"
#include "Kernel/Files/FileServiceInterface.h"
#include "Kernel/Files/SafeOutputFile.h"
#include "Kernel/Log/Logger.h"
#include "Kernel/Text/StringizeService.h"
#include "Script/Sapline/SaplineKernel.h"
#include "Script/ScriptServiceInterface.h"
#include "Services/Consts.h"

#include <algorithm>
#include <memory>
#include <string_view>

namespace Ostrel
{
namespace
{
constexpr const char* SettingsSection = "SETTINGS";
constexpr size_t MaxFileNameSize = 128;
constexpr const char* SettingsFileName = "settings.ini";

// Blanks are refused only at the ends of a key, where trimming would remove them; "a b" is a valid
// key.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A key the ini reader reads back as it is: a line of its own that is neither a comment nor a section,
// cut at the first '=' and trimmed, within the reader's key size.
bool isValidSettingKey(const const_string& key)
{
    const char* text = key.c_str();
    const size_t size = key.size();
    // The size is tested first, because text[size - 1] of an empty key would read before its
    // start.
    if (size == 0 || size > Ini::MaxKeySize || text[0] == ';' || text[0] == '[' || isBlank(text[0]) ||
        isBlank(text[size - 1]))
    {
        return false;
    }
    for (size_t index = 0; index != size; ++index)
    {
        const char c = text[index];
        // With '=' inside, "a=b" would read back as the key "a". A zero byte is refused because
        // load and save pass the key on as a C string, which would end there.
        if (c == '=' || c == '\r' || c == '\n' || c == '\0')
        {
            return false;
        }
    }
    return true;
}
} // namespace

// Accepts 1 to 128 bytes that form a single name inside a folder. "save1.bin" passes, while "../x"
// fails at its slash and "c:x" at its colon.
bool isValidAccountFileName(const char* text, size_t size)
{
    if (size == 0 || size > MaxFileNameSize)
    {
        return false;
    }
    // These two hold no refused character, yet they name the folder itself and its parent.
    if ((size == 1 && text[0] == '.') || (size == 2 && text[0] == '.' && text[1] == '.'))
    {
        return false;
    }
    for (size_t index = 0; index != size; ++index)
    {
        // Without the cast, bytes from 0x80 up could be negative where char is signed, and would
        // be refused as control characters; with it, names beyond ASCII pass.
        const unsigned char c = static_cast<unsigned char>(text[index]);
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F)
        {
            return false;
        }
    }
    return true;
}

Account::Account(ServiceProviderInterface* provider, const std::wstring& id)
    : m_serviceProvider(provider), m_id(id)
{
}

Account::~Account()
{
    // An apply still running further up the stack has lent its local flag through this pointer.
    // Setting it tells that apply to return without touching the deleted account.
    if (m_destroyedWhileApplied != nullptr)
    {
        *m_destroyedWhileApplied = true;
    }
    for (Setting& setting : m_settings)
    {
        // Gives back the reference that addSetting took.
        Sapline::decref(setting.callback);
    }
}

// Fails without Consts and then leaves the group and paths unset. The settings path is joined once
// here, so the folder "user1" gives "user1\settings.ini"; the folder itself is kept for
// makeFilePath_.
bool Account::initialize(const const_string& folder)
{
    Consts* consts = getService<Consts>(m_serviceProvider);
    if (consts == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Account::initialize account '%ls' no Consts", m_id.c_str());
        return false;
    }
    m_group = consts->c_user;
    m_folder = folder;
    std::string path(folder.c_str(), folder.size());
    path += '\\';
    path += SettingsFileName;
    m_settingsPath = Helper::stringizeString(m_serviceProvider, path);
    return true;
}

// A binary search, so m_settings must stay sorted by the same comparison that addSetting uses to
// insert. lower_bound gives the first key not less than the one asked for, and the equality test
// turns a near miss into end(): with the keys a and c stored, asking for b lands on c and answers
// end().
Account::Settings::iterator Account::find_(const const_string& key)
{
    auto found = std::lower_bound(m_settings.begin(), m_settings.end(), key,
                                  [](const Setting& setting, const const_string& k) { return setting.key < k; });
    return found != m_settings.end() && found->key == key ? found : m_settings.end();
}

Account::Settings::const_iterator Account::find_(const const_string& key) const
{
    // Lets both overloads share one search. The cast is harmless because the search changes
    // nothing and the result is handed out as a const_iterator.
    return const_cast<Account*>(this)->find_(key);
}

// Declares a setting with its starting value. A key already declared is refused with an error, and
// the first declaration keeps its value and callback.
void Account::addSetting(const const_string& key, const std::wstring& value, PyObject* callback)
{
    if (find_(key) != m_settings.end())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::addSetting: account '%ls' setting '%s' already exist", m_id.c_str(), key.c_str());
        return;
    }
    // A key that would not read back makes the whole settings file unreadable.
    if (!isValidSettingKey(key))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::addSetting: account '%ls' setting '%s' invalid key", m_id.c_str(), key.c_str());
        return;
    }
    Setting setting;
    setting.key = key;
    setting.value = value;
    // A script's None is stored as null, so later code needs only a null test to know that there
    // is nothing to call.
    setting.callback = callback != nullptr && !Sapline::is_none(callback) ? callback : nullptr;
    // The list keeps its own reference, so the callback outlives the caller's; the destructor
    // returns it.
    Sapline::incref(setting.callback);
    // Inserting at the lower bound keeps the order that find_ depends on. The insertion can move
    // the elements, so an iterator or reference into m_settings must not be used after a call that
    // may reach this method.
    auto place = std::lower_bound(m_settings.begin(), m_settings.end(), key,
                                  [](const Setting& s, const const_string& k) { return s.key < k; });
    m_settings.insert(place, std::move(setting));
}

// Passes the value to the script as the only argument; failures to get that far are logged and not
// reported to the caller. The caller must hold its own reference to the callback, since the script
// may delete the account and with it the reference held by the setting.
void Account::call_(PyObject* callback, const std::wstring& value) const
{
    ScriptServiceInterface* script = getService<ScriptServiceInterface>(m_serviceProvider);
    if (script == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)("Account::call_ account '%ls' no script service", m_id.c_str());
        return;
    }
    PyObject* text = Sapline::unicode_from_wchar_size(value.data(), value.size());
    if (text == nullptr)
    {
        Sapline::check_error();
        LOGGER_ERROR(m_serviceProvider)("Account::call_ account '%ls' invalid make unicode", m_id.c_str());
        return;
    }
    // From here on only locals are used, because the called script may have deleted this account.
    script->callFunction(callback, "(O)", text);
    Sapline::decref(text);
}

// Replaces the value of a declared setting in memory and tells its callback; writing it to disk is
// left to save.
void Account::changeSetting(const const_string& key, const std::wstring& value)
{
    auto found = find_(key);
    if (found == m_settings.end())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::changeSetting account %ls setting '%s' does not exist. Can't change", m_id.c_str(),
         key.c_str());
        return;
    }
    // Stored before the callback runs, so a script that reads the setting from inside it gets the
    // new value. There is no comparison with the old value: setting the same text again also runs
    // the callback.
    found->value = value;
    // The callback may change the settings: it is called with its own reference and a copy of the value.
    PyObject* callback = found->callback;
    // The iterator is not used past this point, as the callback may add settings and so move the
    // elements, or delete the account.
    if (callback != nullptr)
    {
        Sapline::incref(callback);
        call_(callback, value);
        Sapline::decref(callback);
    }
}

// An unknown key is logged and answered with an empty string, which looks the same as a setting
// that is empty; hasSetting tells the two apart. The reference points into the list, so a later
// addSetting may invalidate it, and changeSetting or load alters the text behind it. Copy the
// value to keep it.
const std::wstring& Account::getSetting(const const_string& key) const
{
    auto found = find_(key);
    if (found == m_settings.end())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::getSetting account '%ls' setting '%s' does not exist. Can't get", m_id.c_str(), key.c_str());
        return Utils::emptyWString();
    }
    return found->value;
}

bool Account::hasSetting(const const_string& key) const
{
    return find_(key) != m_settings.end();
}

// Runs the callbacks in key order, each with the value its setting has when its turn comes.
void Account::apply()
{
    // A pointer that is set marks a walk in progress. A callback that calls apply again is turned
    // away here and cannot start a nested walk.
    if (m_destroyedWhileApplied != nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::apply account '%ls' settings are being applied", m_id.c_str());
        return;
    }
    // Callbacks may add or change settings while the walk goes on: it goes over the keys as they were. A
    // callback may also delete the account through the account service: the walk then ends at once.
    bool destroyed = false;
    m_destroyedWhileApplied = &destroyed;
    std::vector<const_string> keys;
    keys.reserve(m_settings.size());
    for (const Setting& setting : m_settings)
    {
        keys.push_back(setting.key);
    }
    for (const const_string& key : keys)
    {
        // Each key is looked up anew because an earlier callback may have moved the elements. A
        // value changed by an earlier callback is therefore passed on as changed, while a setting
        // added during the walk is not visited.
        auto found = find_(key);
        if (found == m_settings.end() || found->callback == nullptr)
        {
            continue;
        }
        // The extra reference and the copied value stay valid even if the callback deletes the
        // account that holds the originals.
        PyObject* callback = found->callback;
        const std::wstring value = found->value;
        Sapline::incref(callback);
        call_(callback, value);
        Sapline::decref(callback);
        // The flag and everything else still in use are locals, so this test and the return work
        // without the account. The member pointer must not be reset on this path, since it went
        // with the account.
        if (destroyed)
        {
            return;
        }
    }
    // Must be cleared before returning: it points at a local, and the destructor would otherwise
    // write through it after that local is gone. It also lets the next apply start.
    m_destroyedWhileApplied = nullptr;
}

// Values change only after the whole file has been parsed, so a false answer leaves the settings
// as they were. Call apply afterwards to let the callbacks see what was loaded.
bool Account::load()
{
    FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
    if (!files->existFile(m_group, m_settingsPath, nullptr))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::load account '%ls' settings not found '%s'", m_id.c_str(), m_settingsPath.c_str());
        return false;
    }
    InputStreamInterfacePtr stream = files->openInputFile(m_group, m_settingsPath);
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::load can't open file for read. Account '%ls' settings not load '%s'", m_id.c_str(),
         m_settingsPath.c_str());
        return false;
    }
    std::unique_ptr<Ini> ini = std::make_unique<Ini>(m_serviceProvider);
    if (!ini->load(stream))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::load parsing Account '%ls' settings failed '%s'", m_id.c_str(), m_settingsPath.c_str());
        return false;
    }
    // A setting the file lacks (one a newer game declares) keeps the value it was declared with.
    for (Setting& setting : m_settings)
    {
        // Read into a local first, so a failed lookup cannot disturb the value the setting already
        // has.
        std::wstring value;
        if (!getIniValue(*ini, SettingsSection, setting.key.c_str(), value, m_serviceProvider))
        {
            LOGGER_WARNING(m_serviceProvider)
            ("Account::load account '%ls' failed get setting '%s'", m_id.c_str(), setting.key.c_str());
            continue;
        }
        setting.value = std::move(value);
    }
    return true;
}

// Writes the settings in key order, not in the order of their declaration.
bool Account::save()
{
    AccountIniFile file(m_serviceProvider);
    // Must match SettingsSection, the name under which load looks the keys up.
    file.writeSection("[SETTINGS]");
    for (const Setting& setting : m_settings)
    {
        // The target path is handed over only in the final save call, so a setting refused here
        // ends the work before the settings file is involved.
        if (!file.writeSetting(setting.key.c_str(), setting.value))
        {
            LOGGER_ERROR(m_serviceProvider)
            ("Account::save account '%ls' invalid setting '%s'. Settings not saved %s", m_id.c_str(),
             setting.key.c_str(), m_settingsPath.c_str());
            return false;
        }
    }
    if (!file.save(m_group, m_settingsPath))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::save can't open file for writing. Account '%ls' settings not saved %s", m_id.c_str(),
         m_settingsPath.c_str());
        return false;
    }
    return true;
}

// Shared by writing and loading, so both accept the same names and reach the same file:
// "save1.bin" in the folder "user1" becomes "user1\save1.bin". On false the path is left
// untouched; the operation serves only the log text.
bool Account::makeFilePath_(const char* operation, const const_string& name, const_string& path) const
{
    // The name comes from scripts: it names a file of this account's folder and nothing else.
    if (!isValidAccountFileName(name.c_str(), name.size()))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::%s: account %ls invalid file name '%s'", operation, m_id.c_str(), name.c_str());
        return false;
    }
    // A save of that name would take the place of the account's settings.
    if (std::string_view(name.c_str(), name.size()) == SettingsFileName)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::%s: account %ls file name '%s' is the settings file", operation, m_id.c_str(), name.c_str());
        return false;
    }
    std::string text(m_folder.c_str(), m_folder.size());
    text += '\\';
    text.append(name.c_str(), name.size());
    path = Helper::stringizeString(m_serviceProvider, text);
    return true;
}

// Compresses the data and stores it after an 8-byte header. A true answer means that every step up
// to the commit succeeded.
bool Account::writeBinaryFile(const const_string& name, const TBlobject& data)
{
    const_string path;
    if (!makeFilePath_("writeBinaryFile", name, path))
    {
        return false;
    }
    // Everything that can fail before the file is written is checked before it is opened.
    if (data.empty())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls write empty file %s", m_id.c_str(), name.c_str());
        return false;
    }
    if (data.size() > UserBinaryFile::MaxDataSize)
    {
        // A save the loader refuses would take the place of a good one.
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls invalid write file %s (data size %zu max %u)", m_id.c_str(),
         name.c_str(), data.size(), UserBinaryFile::MaxDataSize);
        return false;
    }
    ArchiveServiceInterface* archive = getService<ArchiveServiceInterface>(m_serviceProvider);
    // The bound is the room needed in the worst case, and compressedSize later tells how much was
    // used. If 1000 bytes have a bound of 1100 and shrink to 300, the buffer takes 1100, the
    // checksum covers 300, the header records the length 1000, and the file is 308 bytes long.
    const size_t bound = archive->compressBound(data.size());
    if (bound == 0)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls invalid write file %s (archive_size is zero)", m_id.c_str(),
         name.c_str());
        return false;
    }
    TBlobject compressed(bound, 0);
    size_t compressedSize = 0;
    if (!archive->compress(compressed.data(), compressed.size(), &compressedSize, data.data(), data.size()))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls invalid write 'crc32' %s (compress failed)", m_id.c_str(),
         name.c_str());
        return false;
    }
    // The CRC-32 of the stream, then the data length.
    uint8_t header[UserBinaryFile::HeaderSize];
    // The checksum is taken over the compressed bytes, but the length is that of the data before
    // compression. Narrowing the length to 32 bits relies on the MaxDataSize test above.
    UserBinaryFile::writeHeader(header, crc32(compressed.data(), compressedSize),
                                static_cast<uint32_t>(data.size()));

    SafeOutputFile file(m_serviceProvider);
    if (!file.open(m_group, path))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls invalid write file %s (not create)", m_id.c_str(), name.c_str());
        return false;
    }
    // The header goes out as bytes 0 to 3 and then 4 to 7, so a failure is logged under the field
    // it hit.
    if (!file.write(header, 4))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls invalid write 'crc32' %s (not create)", m_id.c_str(),
         name.c_str());
        return false;
    }
    if (!file.write(header + 4, 4))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls invalid write 'data size' %s (not create)", m_id.c_str(),
         name.c_str());
        return false;
    }
    if (!file.write(compressed.data(), compressedSize))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls invalid write 'data' %s (not create)", m_id.c_str(),
         name.c_str());
        return false;
    }
    // Each failed write returns before reaching this call, so a partly written file is never
    // committed.
    if (!file.commit())
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::writeBinaryFile: account %ls invalid write file %s (not replaced)", m_id.c_str(),
         name.c_str());
        return false;
    }
    return true;
}

// Reads the whole file into memory and leaves its checking and unpacking to
// UserBinaryFile::decode. The caller should use the data only after a true answer.
bool Account::loadBinaryFile(const const_string& name, TBlobject& data)
{
    const_string path;
    if (!makeFilePath_("loadBinaryFile", name, path))
    {
        return false;
    }
    FileServiceInterface* files = getService<FileServiceInterface>(m_serviceProvider);
    InputStreamInterfacePtr stream = files->openInputFile(m_group, path);
    if (stream == nullptr)
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::loadBinaryFile: account %ls invalid load file %s (file not found)", m_id.c_str(),
         path.c_str());
        return false;
    }
    ArchiveServiceInterface* archive = getService<ArchiveServiceInterface>(m_serviceProvider);
    const size_t size = stream->size();
    // Tested before the buffer is allocated, so an oversized file cannot claim memory for its full
    // length.
    if (size > UserBinaryFile::maxFileSize(archive))
    {
        LOGGER_ERROR(m_serviceProvider)
        ("Account::loadBinaryFile: account %ls: invalid load file %s (file size %zu)", m_id.c_str(),
         path.c_str(), size);
        return false;
    }
    TBlobject bytes(size);
    // An empty file skips the read and reaches decode as zero bytes, which then chooses the error
    // to report.
    const size_t read = size != 0 ? stream->read(bytes.data(), size) : 0;
    stream = nullptr;
    // Cuts the buffer to what was really read. If 308 bytes were expected and 200 came, decode
    // sees 200 and not a tail of zeros.
    bytes.resize(read);

    switch (UserBinaryFile::decode(archive, bytes.data(), bytes.size(), data))
    {
    case UserBinaryFile::Status::Done:
        return true;
    case UserBinaryFile::Status::ShortCrc:
        LOGGER_ERROR(m_serviceProvider)
        ("Account::loadBinaryFile: account %ls invalid load file %s (load crc32)", m_id.c_str(), path.c_str());
        return false;
    case UserBinaryFile::Status::ShortSize:
        LOGGER_ERROR(m_serviceProvider)
        ("Account::loadBinaryFile: account %ls invalid load file %s (load data size)", m_id.c_str(),
         path.c_str());
        return false;
    case UserBinaryFile::Status::DataSize:
        LOGGER_ERROR(m_serviceProvider)
        ("Account::loadBinaryFile: account %ls: invalid load file %s (data size)", m_id.c_str(), path.c_str());
        return false;
    case UserBinaryFile::Status::Crc:
        LOGGER_ERROR(m_serviceProvider)
        ("Account::loadBinaryFile: account %ls: invalid load file %s (crc32 incorect)", m_id.c_str(),
         path.c_str());
        return false;
    // Leaves the switch for the error below it, which also makes any status without a case of its
    // own end in false.
    case UserBinaryFile::Status::Uncompress:
        break;
    }
    LOGGER_ERROR(m_serviceProvider)
    ("Account::loadBinaryFile: account %ls: invalid load file %s (uncompress failed)", m_id.c_str(),
     path.c_str());
    return false;
}
} // namespace Ostrel
