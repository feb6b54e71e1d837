/*
 * Converts the layout record to XML and back. Load reads the file within a size limit and hands
 * the bytes to Parse, which lets one function read each section and replaces m_nodes only after
 * the whole text was read without error. Save writes what Serialize builds from m_nodes. The
 * section readers share one stream, so each must leave it where its caller goes on. The m_bHas
 * flags tell which sections a layout holds, and only those are written.
 */
#include "app/layoutfile.h"
#include "platform/replacefile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {
const QString kRoot = QStringLiteral("Settings");
// A layout file is a few kilobytes; anything far larger is not ours.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
// The limit holds for each list separately: the 4096th entry is still taken, the next one fails
// the whole parse.
constexpr std::size_t kMaxEntries = 4096;

// A missing attribute reads as empty text, which is no number, so it fails just like a malformed
// or overflowing one. On failure value keeps what it held, which lets callers rely on their
// defaults.
bool IntAttribute(const QXmlStreamAttributes& a, const char* name, int& value)
{
    const QString text = a.value(QLatin1String(name)).toString();
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok) return false;
    value = v;
    return true;
}

bool BoolAttribute(const QXmlStreamAttributes& a, const char* name, bool& value)
{
    int v = 0;
    // Only 0 and 1 are accepted: "2" fails the range test, and "true" already fails as a number.
    if (!IntAttribute(a, name, v) || (v != 0 && v != 1)) return false;
    value = v == 1;
    return true;
}

// Each reader starts on the section's start element and ends on its end element.
bool ReadCommandBars(QXmlStreamReader& r, MCLayoutNode& node)
{
    // Taken before the loop, since the reader's attributes change with every element it moves to.
    // A missing MenuBar keeps the default, but a malformed one fails the section.
    const QXmlStreamAttributes attributes = r.attributes();
    if (attributes.hasAttribute(QLatin1String("MenuBar")) && !BoolAttribute(attributes, "MenuBar", node.m_bMenuBarVisible))
        return false;
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("Customized")) {
            MCCustomControl c;
            const QXmlStreamAttributes a = r.attributes();
            // All four numbers are required, even those the kind does not use. Kind must lie from
            // 0 to 2, so a 3 rejects the whole file.
            if (!IntAttribute(a, "Kind", c.m_nKind) || c.m_nKind < MCCustomControl::Command ||
                c.m_nKind > MCCustomControl::NewMenu || !IntAttribute(a, "Command", c.m_nCommand) ||
                !IntAttribute(a, "NewMenu", c.m_nNewMenu) || !IntAttribute(a, "Before", c.m_nBefore) ||
                node.m_customControls.size() >= kMaxEntries)
                return false;
            // The texts are optional: a missing one becomes an empty string and is no error.
            c.m_strContainer = a.value(QLatin1String("Container")).toString();
            c.m_strMenu = a.value(QLatin1String("Menu")).toString();
            c.m_strTitle = a.value(QLatin1String("Title")).toString();
            node.m_customControls.push_back(std::move(c));
            // Moves to the end of this element, so that the next pass finds its sibling and not a
            // child.
            r.skipCurrentElement();
            continue;
        }
        // Unknown elements are passed over, not treated as errors.
        if (r.name() != QLatin1String("Bar")) {
            r.skipCurrentElement();
            continue;
        }
        MCBarLayout bar;
        const QXmlStreamAttributes a = r.attributes();
        if (!IntAttribute(a, "Id", bar.m_nId) || !BoolAttribute(a, "Visible", bar.m_bVisible)) return false;
        bar.m_strName = a.value(QLatin1String("Name")).toString();
        // This loop stops at the end of the Bar, which leaves the outer loop among the children of
        // CommandBars.
        while (r.readNextStartElement()) {
            if (r.name() == QLatin1String("Control")) {
                int id = 0;
                if (!IntAttribute(r.attributes(), "Id", id) || bar.m_controls.size() >= kMaxEntries) return false;
                bar.m_controls.push_back(id);
                // A bar without a single valid Control element keeps the flag false, which differs
                // from listing a separator with id 0.
                bar.m_bHasControls = true;
            }
            r.skipCurrentElement();
        }
        if (node.m_bars.size() >= kMaxEntries) return false;
        node.m_bars.push_back(std::move(bar));
    }
    node.m_bHasCommandBars = true;
    // readNextStartElement returns false both at the section's end and on an XML error; only
    // hasError tells them apart.
    return !r.hasError();
}

bool ReadShortcuts(QXmlStreamReader& r, MCLayoutNode& node)
{
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("Shortcut")) {
            int id = 0;
            if (!IntAttribute(r.attributes(), "Id", id) || node.m_shortcuts.size() >= kMaxEntries) return false;
            // A missing Keys attribute gives empty text, the same as a shortcut whose default keys
            // were removed. Repeated ids are all kept, in file order.
            node.m_shortcuts.emplace_back(id, r.attributes().value(QLatin1String("Keys")).toString());
        }
        r.skipCurrentElement();
    }
    node.m_bHasShortcuts = true;
    return !r.hasError();
}

bool ReadOptions(QXmlStreamReader& r, MCLayoutNode& node)
{
    const QXmlStreamAttributes a = r.attributes();
    // These three are required and are taken as they stand, without a range check.
    if (!IntAttribute(a, "IconSize", node.m_nIconSize) || !IntAttribute(a, "ToolButtonStyle", node.m_nToolButtonStyle) ||
        !IntAttribute(a, "DockOptions", node.m_nDockOptions))
        return false;
    // Files written before the tooltip options keep their defaults.
    if (a.hasAttribute(QLatin1String("ScreenTips")) && !BoolAttribute(a, "ScreenTips", node.m_bScreenTips)) return false;
    if (a.hasAttribute(QLatin1String("ShortcutsInTips")) &&
        !BoolAttribute(a, "ShortcutsInTips", node.m_bShortcutsInTips))
        return false;
    r.skipCurrentElement();
    node.m_bHasOptions = true;
    return !r.hasError();
}

bool ReadDockingPane(QXmlStreamReader& r, MCLayoutNode& node)
{
    // The version must be read first, because readElementText moves the reader to the end element.
    if (!IntAttribute(r.attributes(), "Version", node.m_nDockVersion)) return false;
    const QString text = r.readElementText(QXmlStreamReader::SkipChildElements);
    if (r.hasError()) return false;
    // Blanks around the text are trimmed, but a foreign character inside it, even a line break,
    // makes decoding fail instead of being ignored.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    node.m_dockState = *decoded;
    node.m_bHasDockingPane = true;
    return true;
}

bool ReadNode(QXmlStreamReader& r, MCLayoutNode& node)
{
    while (r.readNextStartElement()) {
        const QStringView name = r.name();
        bool ok = true;
        // The reader sets the flag when it finishes, so the first section of a name counts and a
        // repeated one falls through to the skip below.
        if (name == QLatin1String("CommandBars") && !node.m_bHasCommandBars)
            ok = ReadCommandBars(r, node);
        else if (name == QLatin1String("Shortcuts") && !node.m_bHasShortcuts)
            ok = ReadShortcuts(r, node);
        else if (name == QLatin1String("Options") && !node.m_bHasOptions)
            ok = ReadOptions(r, node);
        else if (name == QLatin1String("DockingPane") && !node.m_bHasDockingPane)
            ok = ReadDockingPane(r, node);
        else
            r.skipCurrentElement();
        if (!ok) return false;
    }
    return !r.hasError();
}

// Element and attribute names and the 0 or 1 form of flags must match the readers above, or a
// saved file would not load again.
void WriteNode(QXmlStreamWriter& w, const MCLayoutNode& node)
{
    w.writeStartElement(node.m_strName);
    if (node.m_bHasCommandBars) {
        w.writeStartElement(QStringLiteral("CommandBars"));
        w.writeAttribute(QStringLiteral("MenuBar"), node.m_bMenuBarVisible ? QStringLiteral("1") : QStringLiteral("0"));
        for (const MCBarLayout& bar : node.m_bars) {
            w.writeStartElement(QStringLiteral("Bar"));
            w.writeAttribute(QStringLiteral("Id"), QString::number(bar.m_nId));
            w.writeAttribute(QStringLiteral("Name"), bar.m_strName);
            w.writeAttribute(QStringLiteral("Visible"), bar.m_bVisible ? QStringLiteral("1") : QStringLiteral("0"));
            if (bar.m_bHasControls)
                for (int id : bar.m_controls) {
                    // An empty element takes the attributes that follow and closes by itself; a
                    // writeEndElement for it would close the Bar instead.
                    w.writeEmptyElement(QStringLiteral("Control"));
                    w.writeAttribute(QStringLiteral("Id"), QString::number(id));
                }
            w.writeEndElement();
        }
        for (const MCCustomControl& c : node.m_customControls) {
            w.writeEmptyElement(QStringLiteral("Customized"));
            w.writeAttribute(QStringLiteral("Container"), c.m_strContainer);
            w.writeAttribute(QStringLiteral("Kind"), QString::number(c.m_nKind));
            w.writeAttribute(QStringLiteral("Command"), QString::number(c.m_nCommand));
            w.writeAttribute(QStringLiteral("Menu"), c.m_strMenu);
            w.writeAttribute(QStringLiteral("NewMenu"), QString::number(c.m_nNewMenu));
            w.writeAttribute(QStringLiteral("Title"), c.m_strTitle);
            w.writeAttribute(QStringLiteral("Before"), QString::number(c.m_nBefore));
        }
        w.writeEndElement();
    }
    if (node.m_bHasShortcuts) {
        w.writeStartElement(QStringLiteral("Shortcuts"));
        for (const auto& [id, keys] : node.m_shortcuts) {
            w.writeEmptyElement(QStringLiteral("Shortcut"));
            w.writeAttribute(QStringLiteral("Id"), QString::number(id));
            w.writeAttribute(QStringLiteral("Keys"), keys);
        }
        w.writeEndElement();
    }
    if (node.m_bHasOptions) {
        w.writeEmptyElement(QStringLiteral("Options"));
        w.writeAttribute(QStringLiteral("IconSize"), QString::number(node.m_nIconSize));
        w.writeAttribute(QStringLiteral("ToolButtonStyle"), QString::number(node.m_nToolButtonStyle));
        w.writeAttribute(QStringLiteral("DockOptions"), QString::number(node.m_nDockOptions));
        w.writeAttribute(QStringLiteral("ScreenTips"), node.m_bScreenTips ? QStringLiteral("1") : QStringLiteral("0"));
        w.writeAttribute(QStringLiteral("ShortcutsInTips"),
                         node.m_bShortcutsInTips ? QStringLiteral("1") : QStringLiteral("0"));
    }
    if (node.m_bHasDockingPane) {
        w.writeStartElement(QStringLiteral("DockingPane"));
        w.writeAttribute(QStringLiteral("Version"), QString::number(node.m_nDockVersion));
        // Base64 text is plain ASCII, so the Latin-1 conversion loses nothing.
        w.writeCharacters(QString::fromLatin1(node.m_dockState.toBase64()));
        w.writeEndElement();
    }
    w.writeEndElement();
}
}  // namespace

// The first match wins. The pointer leads into m_nodes, so it must not be used after Append, Parse
// or Load.
const MCLayoutNode* MCLayoutDocument::Find(const QString& name) const
{
    for (const MCLayoutNode& node : m_nodes)
        if (node.m_strName == name) return &node;
    return nullptr;
}

bool MCLayoutDocument::Parse(const QByteArray& xml)
{
    m_nodes.clear();
    // Layouts collect here first, so an error in the second one does not leave the first behind in
    // m_nodes.
    std::vector<MCLayoutNode> nodes;
    QXmlStreamReader r(xml);
    if (!r.readNextStartElement() || r.name() != kRoot) return false;
    while (r.readNextStartElement()) {
        const QString name = r.name().toString();
        // Other names are skipped with all they contain, so a layout appended under another name
        // is written but not read back.
        if (name != QLatin1String("NormalLayout") && name != QLatin1String("FullScreenLayout")) {
            r.skipCurrentElement();
            continue;
        }
        MCLayoutNode node(name);
        if (!ReadNode(r, node)) return false;
        nodes.push_back(std::move(node));
    }
    // A truncated file ends inside an element: reading on to the end finds it.
    while (!r.atEnd()) r.readNext();
    if (r.hasError()) return false;
    m_nodes = std::move(nodes);
    return true;
}

QByteArray MCLayoutDocument::Serialize() const
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    // The line breaks and indents this adds between elements do no harm on reading, as
    // readNextStartElement passes over them.
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(kRoot);
    for (const MCLayoutNode& node : m_nodes) WriteNode(w, node);
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

bool MCLayoutDocument::Load(const QString& path)
{
    // Cleared here too, because a file that cannot be opened never reaches Parse.
    m_nodes.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxFileSize) return false;
    // Asks for one byte more than allowed, 4194305 in all, so that a file which grew after the
    // size test is noticed and not silently cut.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize) return false;
    return Parse(bytes);
}

bool MCLayoutDocument::Save(const QString& path) const
{
    return WriteFileReplacing(path, Serialize());
}
