// CDialogBuilder: skin XML to a control tree, read with XmlLite.
#include <shlwapi.h>
#include <xmllite.h>

#include <cwchar>
#include <string>
#include <vector>

#include "toolkit/dui_builder.h"
#include "toolkit/dui_manager.h"
#include "debug_line.h"
#include "win32/unique_handle.h"
#include "win32/com.h"

using namespace toolkit;

namespace {

using CreateXmlReaderFn = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);

// xmllite.dll has no import library in MinGW: resolve it once per process.
CreateXmlReaderFn XmlReaderFactory() {
    // Both statics are set on the first call and kept. The module handle lives as long as the
    // process, so the cached function pointer stays valid, and a failed load is remembered as null
    // and not tried again.
    static win32::UniqueModule module(::LoadLibraryW(L"xmllite.dll"));
    static auto fn = module ? reinterpret_cast<CreateXmlReaderFn>(reinterpret_cast<void*>(
                                  ::GetProcAddress(module.get(), "CreateXmlReader")))
                            : nullptr;
    return fn;
}

// Turns a reader error into the text shown after the position. A code without a case of its own
// falls through to hexadecimal, so 0x80004005 becomes "XML error 0x80004005".
std::wstring HresultReason(HRESULT hr) {
    switch (static_cast<unsigned long>(hr)) {
        case MX_E_INPUTEND:
            return L"unexpected end of input";
        case MX_E_ENCODING:
            return L"bad text encoding";
        case WC_E_GREATERTHAN:
            return L"'>' expected";
        case WC_E_QUOTE:
            return L"quote expected";
        case WC_E_EQUAL:
            return L"'=' expected";
        case WC_E_LESSTHAN:
            return L"'<' not allowed here";
        case WC_E_SYNTAX:
            return L"syntax error";
        case WC_E_NAME:
            return L"bad name";
        case WC_E_NAMECHARACTER:
            return L"bad character in a name";
        case WC_E_ELEMENTMATCH:
            return L"end tag does not match start tag";
        case WC_E_UNIQUEATTRIBUTE:
            return L"duplicate attribute";
        case WC_E_ROOTELEMENT:
            return L"missing or second root element";
        case WC_E_XMLCHARACTER:
            return L"invalid character";
        case WC_E_DTDPROHIBITED:
            return L"DTD not allowed";
        default:
            break;
    }
    wchar_t buf[64];
    swprintf(buf, 64, L"XML error 0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}

// Matches the class name exactly, case included, and returns a new control that the caller must
// own. Null means the name is not built in, and OnElement then turns to the callback.
CControlUI* CreateBuiltIn(const wchar_t* cls) {
    if (wcscmp(cls, L"Control") == 0) return new CControlUI;
    if (wcscmp(cls, L"Label") == 0 || wcscmp(cls, L"Text") == 0) return new CLabelUI;
    if (wcscmp(cls, L"Button") == 0) return new CButtonUI;
    if (wcscmp(cls, L"Container") == 0) return new CContainerUI;
    if (wcscmp(cls, L"VerticalLayout") == 0) return new CVerticalLayoutUI;
    if (wcscmp(cls, L"HorizontalLayout") == 0) return new CHorizontalLayoutUI;
    return nullptr;
}

// Holds copies, because the strings XmlLite hands out are valid only until the reader moves on.
struct Attribute {
    std::wstring name, value;
};

// One pass over the reader, building the tree.
class SkinReader {
public:
    // The reader, callback and manager are borrowed and must outlive Run; only the source name is
    // kept as a copy.
    SkinReader(IXmlReader* reader, std::wstring source, IDialogBuilderCallback* callback,
               CPaintManagerUI* manager)
        : m_reader(reader), m_source(std::move(source)), m_callback(callback), m_manager(manager) {}

    // Returns the root, or null with `error` set.
    CControlUI* Run(std::wstring& error) {
        XmlNodeType type;
        HRESULT hr;
        // Read returns S_FALSE at the end of the input, which ends the loop without being a
        // failure. Only real error codes reach the FAILED test below.
        while ((hr = m_reader->Read(&type)) == S_OK) {
            if (type == XmlNodeType_Element) {
                if (!OnElement(error)) return Fail();
            } else if (type == XmlNodeType_EndElement) {
                OnEnd();
            }
        }
        if (FAILED(hr)) {
            error = Where() + HresultReason(hr);
            return Fail();
        }
        if (!m_sawWindow) {
            error = m_source + L": no Window element";
            return Fail();
        }
        return TakeRoot();
    }

private:
    // One open element. Elements written as empty tags get no frame, so each frame is matched by
    // one end tag.
    struct Frame {
        CControlUI* control;  // null for Window, Font and skipped elements
        bool skipped;
    };

    // Describes where the reader stands at the moment of the call, so OnElement calls it before
    // walking the attributes.
    std::wstring Where() {
        UINT line = 0, column = 0;
        m_reader->GetLineNumber(&line);
        m_reader->GetLinePosition(&column);
        return m_source + L", line " + std::to_wstring(line) + L", column " +
               std::to_wstring(column) + L": ";
    }

    std::vector<Attribute> ReadAttributes() {
        std::vector<Attribute> out;
        for (HRESULT hr = m_reader->MoveToFirstAttribute(); hr == S_OK;
             hr = m_reader->MoveToNextAttribute()) {
            const wchar_t *name = nullptr, *value = nullptr;
            m_reader->GetLocalName(&name, nullptr);
            m_reader->GetValue(&value, nullptr);
            out.push_back({name ? name : L"", value ? value : L""});
        }
        // Reading attributes moves the reader onto them one by one; this returns it to the element
        // that owns them.
        m_reader->MoveToElement();
        return out;
    }

    bool OnElement(std::wstring& error) {
        const wchar_t* raw = nullptr;
        m_reader->GetLocalName(&raw, nullptr);
        std::wstring cls = raw ? raw : L"";
        // Name, emptiness and position are all taken while the reader still stands on the element
        // itself, because ReadAttributes moves it away.
        bool empty = m_reader->IsEmptyElement();
        std::wstring where = Where();
        std::vector<Attribute> attrs = ReadAttributes();
        Frame frame{nullptr, false};

        // Everything below a skipped element is skipped too. With an unknown Foo holding an open
        // Bar, Foo raises the depth to 1 and Bar to 2; their end tags bring it back to 0, and the
        // next sibling is built normally.
        if (m_skipDepth > 0) {
            frame.skipped = true;
        } else if (m_stack.empty()) {
            if (cls != L"Window") {
                error = where + L"the root element must be Window, not " + cls;
                return false;
            }
            m_sawWindow = true;
            for (const auto& a : attrs)
                m_manager->SetWindowAttribute(a.name.c_str(), a.value.c_str());
        } else if (cls == L"Font") {
            // A Font leaves a frame without a control, so Attach looks past it when it searches
            // for a parent.
            AddFont(attrs);
        } else {
            CControlUI* control = CreateBuiltIn(cls.c_str());
            // The callback is asked only about names that CreateBuiltIn does not know, so it
            // cannot replace a built-in class.
            if (!control && m_callback) control = m_callback->CreateControl(cls.c_str());
            if (!control) {
                DebugLine((where + L"no control for class " + cls + L"; skipped").c_str());
                frame.skipped = true;
            } else if (!Attach(control, where, cls)) {
                // Attach has already deleted the control, so the pointer must not be used from
                // here on.
                frame.skipped = true;
            } else {
                // Attributes are applied in the order written, once the control has its manager
                // and parent. Order can matter: a pos that fixes the width replaces an earlier
                // width, and a later width replaces the one from pos.
                for (const auto& a : attrs) control->SetAttribute(a.name.c_str(), a.value.c_str());
                frame.control = control;
            }
        }
        // XmlLite reports no end element for an empty tag. A frame pushed for one would never be
        // popped and would become the parent of the elements after it.
        if (empty) return true;
        if (frame.skipped) ++m_skipDepth;
        m_stack.push_back(frame);
        return true;
    }

    // Undoes one push of OnElement, keeping m_skipDepth equal to the number of skipped frames on
    // the stack.
    void OnEnd() {
        if (m_stack.empty()) return;
        if (m_stack.back().skipped) --m_skipDepth;
        m_stack.pop_back();
    }

    // Gives the control to its parent container, or makes it top-level.
    bool Attach(CControlUI* control, const std::wstring& where, const std::wstring& cls) {
        CControlUI* parent = nullptr;
        // Searches from the innermost element outwards for the nearest real control; the frames of
        // Window and Font hold null and are passed over.
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it)
            if (it->control) {
                parent = it->control;
                break;
            }
        if (!parent) {
            // Until TakeRoot hands it out, m_topLevel owns the control, so a later error in the
            // skin destroys it.
            m_topLevel.emplace_back(control);
            control->SetManager(m_manager, nullptr);
            return true;
        }
        // The cast also accepts a control from the callback, as long as its class derives from
        // CContainerUI.
        auto* container = dynamic_cast<CContainerUI*>(parent);
        if (!container) {
            DebugLine((where + cls + L" inside a control that holds no children; skipped").c_str());
            delete control;
            return false;
        }
        container->Add(control);
        return true;
    }

    // Registers a font with the manager, starting from Tahoma at size 12. The id in the skin is
    // never passed on: the index that the manager returns is what counts, and a differing id is
    // only logged. For bold and default, just the exact text "true" switches them on.
    void AddFont(const std::vector<Attribute>& attrs) {
        std::wstring face = L"Tahoma";
        int size = 12, id = -1;
        bool bold = false, isDefault = false;
        for (const auto& a : attrs) {
            if (a.name == L"name" || a.name == L"face")
                face = a.value;
            else if (a.name == L"size")
                size = _wtoi(a.value.c_str());
            else if (a.name == L"id")
                id = _wtoi(a.value.c_str());
            else if (a.name == L"bold")
                bold = a.value == L"true";
            else if (a.name == L"default")
                isDefault = a.value == L"true";
        }
        int index = m_manager->AddFont(face.c_str(), size, bold, isDefault);
        if (id >= 0 && id != index)
            DebugLine((L"font id " + std::to_wstring(id) + L" declared out of order; it is " +
                       std::to_wstring(index))
                          .c_str());
    }

    // Passes ownership of the finished tree to the caller of Run.
    CControlUI* TakeRoot() {
        if (m_topLevel.size() == 1) return m_topLevel.front().release();
        // No control or several: one plain container holds them.
        auto* root = new CContainerUI;
        for (auto& c : m_topLevel) root->Add(c.release());
        m_topLevel.clear();
        // This has to follow the Add calls: they gave the children the manager the new container
        // had at that point, and SetManager now passes the real one down to them.
        root->SetManager(m_manager, nullptr);
        return root;
    }

    // Destroys the top-level controls built so far and returns null, so that Run can return its
    // result directly.
    CControlUI* Fail() {
        m_topLevel.clear();
        return nullptr;
    }

    IXmlReader* m_reader;
    std::wstring m_source;
    IDialogBuilderCallback* m_callback;
    CPaintManagerUI* m_manager;
    // The open elements, with Window at the bottom.
    std::vector<Frame> m_stack;
    std::vector<std::unique_ptr<CControlUI>> m_topLevel;
    // Number of skipped frames on m_stack; above zero, the current element lies inside a skipped
    // one.
    int m_skipDepth = 0;
    bool m_sawWindow = false;
};

// Shared end of Create and CreateFromString: sets up the reader, runs SkinReader over the stream
// and returns a tree that the caller owns. Each path that returns null also fills errorOut.
CControlUI* BuildFromStream(IStream* stream, const std::wstring& source,
                            IDialogBuilderCallback* callback, CPaintManagerUI* manager,
                            CDuiString& errorOut) {
    CreateXmlReaderFn create = XmlReaderFactory();
    if (!create) {
        errorOut = source + L": xmllite.dll is not available";
        return nullptr;
    }
    win32::ComPtr<IXmlReader> reader;
    HRESULT hr = create(__uuidof(IXmlReader), reader.put_void(), nullptr);
    if (FAILED(hr)) {
        errorOut = source + L": CreateXmlReader failed, " + HresultReason(hr);
        return nullptr;
    }
    // A skin with a DOCTYPE now stops with WC_E_DTDPROHIBITED, which HresultReason words as "DTD
    // not allowed".
    reader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
    hr = reader->SetInput(stream);
    if (FAILED(hr)) {
        errorOut = source + L": cannot read, " + HresultReason(hr);
        return nullptr;
    }
    std::wstring error;
    // Takes the window attributes and fonts when the caller passes no manager, so SkinReader can
    // count on having one.
    CPaintManagerUI scratch;
    CControlUI* root =
        SkinReader(reader.get(), source, callback, manager ? manager : &scratch).Run(error);
    if (!root) errorOut = error;
    // The scratch manager dies when this function returns, so the tree must let go of it first;
    // the container's SetManager carries the null down to the children.
    if (root && !manager) root->SetManager(nullptr, nullptr);
    return root;
}

}  // namespace

CControlUI* CDialogBuilder::Create(const wchar_t* file, IDialogBuilderCallback* callback,
                                   CPaintManagerUI* manager) {
    m_error.Empty();
    std::wstring path = file ? file : L"";
    // The two parts are joined as they are, so the resource path has to end in a separator of its
    // own.
    if (::PathIsRelativeW(path.c_str())) path = CPaintManagerUI::GetResourcePath().str() + path;
    win32::ComPtr<IStream> stream;
    // The sharing mode lets others read the file but not write to it while the stream is open.
    HRESULT hr = ::SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE,
                                          FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, stream.put());
    if (FAILED(hr)) {
        wchar_t buf[32];
        swprintf(buf, 32, L" (0x%08lX)", static_cast<unsigned long>(hr));
        m_error = path + L": cannot open the file" + buf;
        return nullptr;
    }
    return BuildFromStream(stream.get(), path, callback, manager, m_error);
}

CControlUI* CDialogBuilder::CreateFromString(const wchar_t* xml, IDialogBuilderCallback* callback,
                                             CPaintManagerUI* manager) {
    m_error.Empty();
    // UTF-16 with a byte-order mark, so the reader needs no encoding hint.
    std::wstring text = L"\xFEFF";
    text += xml ? xml : L"";
    win32::ComPtr<IStream> stream;
    *stream.put() = ::SHCreateMemStream(reinterpret_cast<const BYTE*>(text.data()),
                                        static_cast<UINT>(text.size() * sizeof(wchar_t)));
    // SHCreateMemStream signals failure by a null stream, not by an HRESULT. It copies the bytes
    // it is given, so the stream does not depend on the local string.
    if (!stream) {
        m_error = L"<string>: cannot create a memory stream";
        return nullptr;
    }
    return BuildFromStream(stream.get(), L"<string>", callback, manager, m_error);
}
