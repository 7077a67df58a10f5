#include "SettingsStore.h"

#include "files/SafeFiles.h"
#include "processor/StudioProcessor.h"
#include "processor/XmlReader.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

namespace
{
const juce::String rootTag { "PROPERTIES" };
const juce::String valueTag { "VALUE" };
const juce::Identifier nameKey { "name" };
const juce::Identifier valKey { "val" };
constexpr int saveDelayMs = 3000;
// A damaged file's values read one by one: the framework keeps a handful, so this many is plenty, and
// reading them stays quick whatever the file holds.
constexpr int maxSalvagedValues = 64;
// A settings file is never larger than the reader's megabyte; a larger one is read this far so that
// its first megabyte is salvaged and the whole of it kept aside, and one larger still is set aside
// unread.
constexpr size_t maxReadBytes = 16 * Studio::settingsXmlLimits.maxBytes;

// The framework's base64 form of a memory block: its size in decimal, a dot, then the characters.
// The size is checked before the framework decodes it, as the framework allocates it unchecked.
bool isRestorableEncodedState (const juce::String& text)
{
    const auto dot = text.indexOfChar ('.');
    const auto digits = text.substring (0, dot);
    if (dot <= 0 || dot > 10 || ! digits.containsOnly ("0123456789") || digits.getLargeIntValue() > (juce::int64) StudioProcessor::maxStateBytes)
        return false;
    juce::MemoryBlock state;
    return state.fromBase64Encoding (text) && StudioProcessor::isRestorableState (state.getData(), state.getSize());
}

bool isWholeNumber (const juce::String& text)
{
    const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;
    return digits.isNotEmpty() && digits.length() <= 9 && digits.containsOnly ("0123456789");
}

std::unique_ptr<juce::XmlElement> readText (const juce::String& text)
{
    return Studio::readXml (text.toRawUTF8(), text.getNumBytesAsUTF8(), Studio::settingsXmlLimits);
}

juce::String singleLine (const juce::XmlElement& xml)
{
    return xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// A value the way the user knows it.
juce::String describe (const juce::String& key)
{
    if (key == "audioSetup")
        return "the audio and MIDI device setup";
    if (key == "filterState")
        return "the studio's state (program, patterns and track sheet)";
    if (key == "windowX" || key == "windowY")
        return "the window position";
    if (key == "lastStateFile")
        return "the place of the last state file";
    if (key == "shouldMuteInput")
        return "the input muting";
    if (key.isEmpty())
        return "a value without a name";
    return "the value \"" + key + "\"";
}

// The text the store keeps for one "VALUE" element, or nothing when the element does not read as a
// value the framework can use. XML values (the device setup) are kept as the framework keeps them:
// written out on one line.
std::optional<juce::String> valueText (const juce::String& key, const juce::XmlElement& value)
{
    const auto* child = value.getFirstChildElement();
    auto text = child != nullptr ? singleLine (*child) : value.getStringAttribute (valKey);
    if (key == "filterState")
        return isRestorableEncodedState (text) ? std::optional (text) : std::nullopt;
    if (key == "windowX" || key == "windowY")
        return isWholeNumber (text) ? std::optional (text) : std::nullopt;
    if (key == "audioSetup")
    {
        // Empty until a device has been picked.
        if (text.isEmpty())
            return text;
        if (child == nullptr)
            if (const auto setup = readText (text))
                return setup->hasTagName ("DEVICESETUP") ? std::optional (singleLine (*setup)) : std::nullopt;
        return child != nullptr && child->hasTagName ("DEVICESETUP") ? std::optional (text) : std::nullopt;
    }
    return text;
}

// A settings file's values, each "VALUE" element read on its own, and what was left out.
struct Salvage
{
    juce::StringPairArray taken { false }; // keys as the store compares them
    juce::StringArray dropped;
    bool isSettings = true;

    // `named` is the name the value's bytes show, for the box when its name attribute was damaged. A
    // key given twice (one damaged byte turns "windowX" into "windowY") leaves the file unable to tell
    // which is which: the first is taken and the box names the other.
    void take (const juce::XmlElement& value, const juce::String& named)
    {
        const auto key = value.getStringAttribute (nameKey);
        if (const auto text = key.isEmpty() || taken.containsKey (key) ? std::nullopt : valueText (key, value))
            taken.set (key, *text);
        else
            drop (key.isEmpty() ? named : key);
    }

    void drop (const juce::String& key) { dropped.addIfNotAlreadyThere (describe (key)); }
};

// The name of a "VALUE" element that does not read, for the box: what follows its name="...
juce::String nameIn (std::string_view piece)
{
    for (const char quote : { '"', '\'' })
    {
        const std::string mark = std::string ("name=") + quote;
        const auto at = piece.find (mark);
        if (at == std::string_view::npos)
            continue;
        const auto start = at + mark.size();
        const auto end = piece.find (quote, start);
        if (end != std::string_view::npos && end - start <= 64)
            return Studio::xmlText (juce::String::fromUTF8 (piece.data() + start, (int) (end - start)));
    }
    return {};
}

// An element's bytes up to its first child: a child's name is not its own.
std::string_view ownTag (std::string_view element) { return element.substr (0, element.find ('<', 1)); }

// Where the element that starts at `start` ends (just past its last '>'), looking no further than
// `limit`; npos when it does not end there. Its start tag ends at the first '>' outside quotes; one
// that is not "/>" has children, which end at the next "</VALUE".
size_t elementEnd (std::string_view text, size_t start, size_t limit)
{
    text = text.substr (0, limit);
    char quote = 0;
    auto at = start + 1;
    for (; at < text.size() && (quote != 0 || text[at] != '>'); ++at)
        if (text[at] == quote)
            quote = 0;
        else if (quote == 0 && (text[at] == '"' || text[at] == '\''))
            quote = text[at];
    if (at == text.size())
        return std::string_view::npos;
    if (text[at - 1] == '/')
        return at + 1;
    const auto close = text.find ("</" + valueTag.toStdString(), at);
    const auto end = close == std::string_view::npos ? close : text.find ('>', close);
    return end == std::string_view::npos ? end : end + 1;
}

// What lies between two values holds nothing but space and the root's tags, unless a value's own
// "<VALUE" was damaged: that value is named.
void noteStray (std::string_view between, Salvage& salvage)
{
    if (between.find ("name=") != std::string_view::npos)
        salvage.drop (nameIn (between));
}

// Where each "VALUE" element of a settings text starts.
std::vector<size_t> valueStarts (std::string_view text)
{
    std::vector<size_t> starts;
    for (auto at = text.find ("<VALUE"); at != std::string_view::npos; at = text.find ("<VALUE", at + 6))
        if (at + 6 < text.size() && std::strchr (" \t\r\n/>", text[at + 6]) != nullptr)
            starts.push_back (at);
    return starts;
}

// Goes through the first `count` of the "VALUE" elements that begin at `starts`, handing `read` each
// one's bytes from its start to its own end (to the next start when it has none), so that whatever
// its neighbours hold does not reach it; `read` says whether they read, and what follows an element
// that does not is taken as its own. What lies between the elements is looked at for values whose
// "<VALUE" was damaged.
void readValues (std::string_view text, const std::vector<size_t>& starts, size_t count, Salvage& salvage,
                 const std::function<bool (std::string_view)>& read)
{
    size_t after = 0; // the end of what was read so far
    for (size_t i = 0; i < count; ++i)
    {
        noteStray (text.substr (after, starts[i] - after), salvage);
        const auto limit = i + 1 < starts.size() ? starts[i + 1] : text.size();
        const auto end = elementEnd (text, starts[i], limit);
        const auto piece = text.substr (starts[i], (end == std::string_view::npos ? limit : end) - starts[i]);
        after = read (piece) ? starts[i] + piece.size() : limit;
    }
    const auto tail = count < starts.size() ? starts[count] : text.size();
    noteStray (text.substr (after, tail - after), salvage);
}

Salvage readSettings (const juce::MemoryBlock& bytes)
{
    Salvage salvage;
    const std::string_view text (static_cast<const char*> (bytes.getData()),
                                 std::min (bytes.getSize(), Studio::settingsXmlLimits.maxBytes));
    const auto starts = valueStarts (text);
    const auto root = Studio::readXml (bytes.getData(), bytes.getSize(), Studio::settingsXmlLimits);
    salvage.isSettings = root != nullptr ? root->hasTagName (rootTag)
                                         : ! starts.empty() || text.find ("<" + rootTag.toStdString()) != std::string_view::npos;
    if (! salvage.isSettings)
        return salvage;

    // Each value is read on its own even when the file is well-formed: one damaged byte in a "<VALUE"
    // can leave it so, that value turned into text or its name into text. Of a damaged file only the
    // first maxSalvagedValues are read, of a well-formed one as many as it can hold elements.
    const auto most = (size_t) (root != nullptr ? Studio::settingsXmlLimits.maxElements : maxSalvagedValues);
    const auto count = std::min (starts.size(), most);
    readValues (text, starts, count, salvage, [&salvage] (std::string_view piece) {
        const auto value = Studio::readXml (piece.data(), piece.size(), Studio::settingsXmlLimits);
        if (value == nullptr || ! value->hasTagName (valueTag))
        {
            salvage.drop (nameIn (ownTag (piece)));
            return false;
        }
        salvage.take (*value, nameIn (ownTag (piece)));
        return true;
    });
    if (count < starts.size())
        salvage.dropped.add ("the values after the first " + juce::String (most));
    if (bytes.getSize() > Studio::settingsXmlLimits.maxBytes)
        salvage.dropped.add ("whatever followed the first megabyte");
    return salvage;
}

// Whether the folder takes a file: tried, as permissions alone do not tell (a read-only disk, a
// folder that cannot be made).
bool folderTakesFiles (const juce::File& file)
{
    if (! file.getParentDirectory().createDirectory())
        return false;
    const juce::TemporaryFile probe (file);
    return juce::FileOutputStream (probe.getFile()).openedOk();
}

// The character a reference at the start of `text` ("&#...;") names, and its length; -1 when malformed.
std::pair<int64_t, int> referenceAt (juce::String::CharPointerType text)
{
    if (text.compareUpTo (juce::CharPointer_ASCII ("&#"), 2) != 0)
        return { -1, 0 };
    const auto ref = juce::String (text + 2).upToFirstOccurrenceOf (";", false, false);
    const bool hex = ref.startsWithChar ('x');
    const auto digits = hex ? ref.substring (1) : ref;
    if (digits.isEmpty() || digits.length() > 7 || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789")
        || ! juce::String (text + 2 + ref.length()).startsWithChar (';'))
        return { -1, 0 };
    return { hex ? digits.getHexValue64() : digits.getLargeIntValue(), ref.length() + 3 };
}

// The framework's XML writer spells every character beyond ASCII as a reference, and so also those XML
// does not allow (a control character in a folder's name, surrogates in a device's name). As with
// every text the studio keeps, a pair of surrogates becomes its character, a control character is
// dropped and any other becomes U+FFFD, so that the value reads back.
juce::String withAllowedReferences (const juce::String& frameworkXml)
{
    juce::String out;
    for (auto p = frameworkXml.getCharPointer(); ! p.isEmpty();)
    {
        const auto [code, length] = referenceAt (p);
        if (length == 0)
        {
            out += p.getAndAdvance();
            continue;
        }
        const auto [low, lowLength] = referenceAt (p + length);
        if (code >= 0xd800 && code <= 0xdbff && low >= 0xdc00 && low <= 0xdfff)
        {
            out << "&#" << (0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00)) << ';';
            p += length + lowLength;
            continue;
        }
        if (Studio::isXmlCharacter ((juce::juce_wchar) code) && code <= 0x10ffff)
            out << juce::String (p, (size_t) length);
        else if (code >= 0x20)
            out << "&#65533;";
        p += length;
    }
    return out;
}

// A value the framework stored as XML goes into the file as an element, as the framework writes it.
std::unique_ptr<juce::XmlElement> asElement (const juce::String& value)
{
    if (! value.trimStart().startsWithChar ('<'))
        return {};
    return readText (withAllowedReferences (value));
}

juce::String joined (const juce::StringArray& items)
{
    if (items.size() <= 1)
        return items.joinIntoString ({});
    return items.joinIntoString (", ", 0, items.size() - 1) + " and " + items[items.size() - 1];
}
} // namespace

Studio::SettingsStore::SettingsStore (juce::File settingsFile) : file (std::move (settingsFile)) {}

Studio::SettingsStore::~SettingsStore() { stopTimer(); }

Studio::SettingsStore::Report Studio::SettingsStore::load()
{
    Report report;
    juce::MemoryBlock bytes;
    const auto read = readRegularFile (file, maxReadBytes, bytes);
    if (read != ReadResult::read && read != ReadResult::missing)
    {
        // A folder, pipe or device, a file far too large or one that cannot be read goes aside unread,
        // by one rename: a folder with everything in it, a link as the link.
        report.notSettings = true;
        report.keptFolder = file.isDirectory() && ! file.isSymbolicLink();
        report.keptAs = moveToFreeName (file, asideName());
    }
    // After that: whatever was in the way has gone aside, and a link leads the writes to its file.
    const auto target = linkTarget (file);
    report.folder = (target.has_value() ? *target : file).getParentDirectory();
    keepable = target.has_value() && folderTakesFiles (*target);
    report.cannotKeep = ! keepable;
    if (read != ReadResult::read)
        return report;

    const auto salvage = readSettings (bytes);
    report.notSettings = ! salvage.isSettings;
    report.dropped = salvage.dropped;
    const juce::ScopedLock locked (getLock());
    getAllProperties().addArray (salvage.taken);
    if ((report.notSettings || ! report.dropped.isEmpty()) && keepable)
    {
        // The old file is copied aside first and stays in place until what was taken is written over
        // it: a crash at any moment leaves either the old file in place, for the next start to salvage
        // again, or a copy of it aside and what was taken in its place.
        report.keptAs = keepCopy (bytes);
        if (report.keptAs != juce::File())
        {
            changed = true;
            saveIfNeeded();
        }
    }
    return report;
}

juce::String Studio::SettingsStore::Report::message (const juce::File& settingsFile) const
{
    juce::StringArray parts;
    if (notSettings)
        parts.add ("The saved settings could not be used, so the studio starts with its defaults.");
    else if (! dropped.isEmpty())
        parts.add ("Some of the saved settings could not be used and were left out: " + joined (dropped)
                   + ". Everything else was kept.");
    if (keptAs != juce::File())
        parts.add (juce::String (keptFolder ? "The folder that was in its place is kept as \"" : "The old file is kept as \"")
                   + keptAs.getFileName() + "\" in " + keptAs.getParentDirectory().getFullPathName() + ".");
    if (cannotKeep)
        parts.add ("The settings cannot be kept: " + (folder != juce::File() ? folder : settingsFile.getParentDirectory()).getFullPathName()
                   + " cannot be written to. The studio starts with what it could read; what changes now is lost when it ends.");
    return parts.joinIntoString (" ");
}

juce::Result Studio::SettingsStore::saveIfNeeded()
{
    const juce::ScopedLock locked (getLock());
    stopTimer();
    if (! changed)
        return juce::Result::ok();
    const auto written = write();
    changed = written.failed();
    return written;
}

juce::Result Studio::SettingsStore::write()
{
    juce::XmlElement doc (rootTag);
    const auto& values = getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* value = doc.createNewChildElement (valueTag);
        value->setAttribute (nameKey, xmlText (values.getAllKeys()[i]));
        if (auto element = asElement (values.getAllValues()[i]))
            value->addChildElement (element.release());
        else
            value->setAttribute (valKey, xmlText (values.getAllValues()[i]));
    }

    const auto failed = [this] (const juce::String& why) {
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" could not be written (" + why + ")");
    };
    // Through a link to the file it leads to, which stays where the user keeps it; never over a folder,
    // pipe or device that has taken the file's place.
    const auto target = linkTarget (file);
    if (! target.has_value())
        return failed ("its links lead round in a circle");
    if (target->isDirectory())
        return failed ("a folder is in its place");
    if (target->exists() && ! isRegularFile (*target, false))
        return failed ("something that is not a file is in its place");
    if (! target->getParentDirectory().createDirectory())
        return failed ("its folder cannot be made");
    const juce::TemporaryFile temp (*target);
    if (const auto out = writeWhole (temp.getFile(), [&doc] (juce::OutputStream& stream) { doc.writeTo (stream); return true; }); out.failed())
        return failed (out.getErrorMessage());
    if (! replaceByRename (temp.getFile(), *target))
        return failed ("it could not be replaced");
    return juce::Result::ok();
}

juce::File Studio::SettingsStore::asideName() const { return file.getSiblingFile (file.getFileName() + ".refused"); }

juce::File Studio::SettingsStore::keepCopy (const juce::MemoryBlock& bytes) const
{
    // Written whole under a temporary name, then given the first free ".refused" name: never over an
    // earlier one.
    const juce::TemporaryFile temp (file);
    // An empty block has no data to hand over: the framework's stream would copy from nowhere.
    const auto copy = [&bytes] (juce::OutputStream& out) {
        return bytes.isEmpty() || out.write (bytes.getData(), bytes.getSize());
    };
    if (writeWhole (temp.getFile(), copy).failed())
        return {};
    return moveToFreeName (temp.getFile(), asideName());
}

void Studio::SettingsStore::propertyChanged()
{
    changed = true;
    startTimer (saveDelayMs);
}

void Studio::SettingsStore::timerCallback() { saveIfNeeded(); }
