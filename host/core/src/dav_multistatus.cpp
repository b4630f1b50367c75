// SPDX-License-Identifier: MIT
#include "fokusari/core/dav_multistatus.hpp"

#include <algorithm>
#include <charconv>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace fokusari::core {

namespace {

    // Decodes a WebDAV multistatus body into plain responses. `decode_multistatus` tests size and
    // DTD before libxml2 sees the text, then walks the children of the root; `read_response` takes
    // one resource and hands its found properties to `read_property`. An unusable value inside a
    // response is left out and the rest still counts, whereas a body that is too large, malformed,
    // of another root or too long a list fails as a whole. The helpers work on nodes owned by the
    // document, so what goes into the result is copied.
    constexpr std::string_view dav_ns = "DAV:";
    constexpr std::string_view caldav_ns = "urn:ietf:params:xml:ns:caldav";
    // Bounds etags, display names, sync tokens and status lines. Hrefs and calendar data have
    // limits of their own.
    constexpr std::size_t max_small_text_bytes = 4096;

    // Frees the whole tree, so node pointers must not outlive the `unique_ptr` that uses this.
    struct FreeDoc {
        void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
    };

    // Compares the namespace URI, not the prefix: `D:href` and `x:href` match alike when their
    // prefix is bound to `DAV:`. An element without a namespace matches nothing.
    bool is(const xmlNode* node, std::string_view ns, std::string_view name)
    {
        return node->type == XML_ELEMENT_NODE && node->ns != nullptr && node->ns->href != nullptr
            && std::string_view(reinterpret_cast<const char*>(node->ns->href)) == ns
            && std::string_view(reinterpret_cast<const char*>(node->name)) == name;
    }

    // Skips the text nodes that line breaks and indentation between elements leave in the tree.
    template <typename Visit> void each_child(const xmlNode* node, Visit visit)
    {
        for (auto* child = node->children; child != nullptr; child = child->next)
            if (child->type == XML_ELEMENT_NODE)
                visit(child);
    }

    // Looks at direct children only and gives the first match.
    const xmlNode* child(const xmlNode* node, std::string_view ns, std::string_view name)
    {
        for (auto* c = node->children; c != nullptr; c = c->next)
            if (is(c, ns, name))
                return c;
        return nullptr;
    }

    // The element's own text (text and CDATA children); nothing when longer than `max_bytes`.
    std::optional<std::string> text(const xmlNode* node, std::size_t max_bytes)
    {
        std::string value;
        for (auto* c = node->children; c != nullptr; c = c->next) {
            if ((c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) || !c->content)
                continue;
            // Text can be split over several nodes, for instance around a CDATA section, so the
            // pieces are joined.
            value += reinterpret_cast<const char*>(c->content);
            // Tested after each piece, so an oversized value is given up early; exactly
            // `max_bytes` still passes.
            if (value.size() > max_bytes)
                return std::nullopt;
        }
        return value;
    }

    // The result points into the caller's text, which must outlive it. That is why callers build a
    // `std::string` from it before their own value goes away.
    std::string_view trimmed(std::string_view value)
    {
        auto first = value.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            return {};
        auto last = value.find_last_not_of(" \t\r\n");
        return value.substr(first, last - first + 1);
    }

    // A missing, overlong or blank `href` gives nothing, so callers need not test for an empty
    // one.
    std::optional<std::string> href_in(const xmlNode* node)
    {
        auto* href = child(node, dav_ns, "href");
        if (href == nullptr)
            return std::nullopt;
        auto value = text(href, max_href_bytes);
        if (!value || trimmed(*value).empty())
            return std::nullopt;
        return std::string(trimmed(*value));
    }

    // "HTTP/1.1 200 OK" → 200; 0 for anything else.
    int status_code(const xmlNode* status)
    {
        auto line = text(status, max_small_text_bytes);
        if (!line)
            return 0;
        auto view = trimmed(*line);
        auto space = view.find(' ');
        if (space == std::string_view::npos || !view.starts_with("HTTP/"))
            return 0;
        auto code = view.substr(space + 1, 3);
        int number = 0;
        auto [end, error] = std::from_chars(code.data(), code.data() + code.size(), number);
        // Requires three characters, all used up by the number: `20x` stops at the `x`, and `20`
        // is too short.
        if (error != std::errc() || end != code.data() + code.size() || code.size() != 3)
            return 0;
        return number;
    }

    void read_property(const xmlNode* p, DavResponse& response)
    {
        if (is(p, dav_ns, "getetag")) {
            if (auto value = text(p, max_small_text_bytes))
                response.etag = std::string(trimmed(*value));
        } else if (is(p, dav_ns, "displayname")) {
            // Kept untrimmed, unlike the etag and the sync token.
            response.display_name = text(p, max_small_text_bytes);
        } else if (is(p, dav_ns, "resourcetype")) {
            response.is_calendar = child(p, caldav_ns, "calendar") != nullptr;
        } else if (is(p, caldav_ns, "supported-calendar-component-set")) {
            std::vector<std::string> names;
            each_child(p, [&](const xmlNode* comp) {
                // Limits what a server can make the host keep: 32 names of up to 64 bytes; further
                // or longer ones are passed over.
                if (!is(comp, caldav_ns, "comp") || names.size() >= 32)
                    return;
                // libxml2 allocates this string for the caller, so it is copied and then freed
                // with `xmlFree`.
                if (auto* name = xmlGetNoNsProp(comp, reinterpret_cast<const xmlChar*>("name"))) {
                    std::string value(reinterpret_cast<const char*>(name));
                    xmlFree(name);
                    if (value.size() <= 64)
                        names.push_back(std::move(value));
                }
            });
            // Stored even when empty. `takes_tasks` treats an empty set as refusing tasks, but an
            // absent one as accepting them.
            response.components = std::move(names);
        } else if (is(p, dav_ns, "current-user-principal")) {
            response.principal_href = href_in(p);
        } else if (is(p, caldav_ns, "calendar-home-set")) {
            response.calendar_home_href = href_in(p);
        } else if (is(p, dav_ns, "sync-token")) {
            if (auto value = text(p, max_small_text_bytes))
                response.sync_token = std::string(trimmed(*value));
        } else if (is(p, caldav_ns, "calendar-data")) {
            // The bound of one task's data, plus room for the XML's own line breaks.
            response.calendar_data = text(p, 1024 * 1024);
            // Tells data over the limit from data the server did not send; both leave
            // `calendar_data` empty.
            response.calendar_data_too_large = !response.calendar_data;
        }
    }

    // Without a usable href there is nothing to tie the properties to, so the response is dropped.
    std::optional<DavResponse> read_response(const xmlNode* node)
    {
        auto href = href_in(node);
        if (!href)
            return std::nullopt;
        DavResponse response;
        response.href = *href;
        // This status speaks for the resource as a whole, apart from the ones inside `propstat`
        // below.
        if (auto* status = child(node, dav_ns, "status"))
            response.status = status_code(status);
        each_child(node, [&](const xmlNode* propstat) {
            if (!is(propstat, dav_ns, "propstat"))
                return;
            auto* status = child(propstat, dav_ns, "status");
            auto* prop = child(propstat, dav_ns, "prop");
            // A `propstat` with another status, such as 404, lists properties the server did not
            // give. Reading those would set, for example, an empty display name.
            if (status == nullptr || prop == nullptr || status_code(status) != 200)
                return;
            each_child(prop, [&](const xmlNode* p) { read_property(p, response); });
        });
        return response;
    }

} // namespace

// A calendar that names no component set is taken to accept tasks; one that names only `VEVENT` is
// not.
bool DavResponse::takes_tasks() const
{
    return is_calendar
        && (!components || std::ranges::find(*components, "VTODO") != components->end());
}

std::expected<Multistatus, std::string> decode_multistatus(std::string_view xml)
{
    // Also bounds the size before it is narrowed to the `int` that libxml2 takes.
    if (xml.size() > max_multistatus_bytes)
        return std::unexpected("the server's answer is larger than 32 MiB");
    // A DTD is never needed here, and refusing it keeps entity expansion out.
    if (xml.find("<!DOCTYPE") != std::string_view::npos
        || xml.find("<!ENTITY") != std::string_view::npos)
        return std::unexpected("the server's answer declares a DTD");
    // `NONET` bars network access while parsing; the other two flags keep libxml2 from printing
    // its messages.
    std::unique_ptr<xmlDoc, FreeDoc> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()),
        nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc)
        return std::unexpected("the server's answer is not well-formed XML");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr || !is(root, dav_ns, "multistatus"))
        return std::unexpected("the server's answer is not a WebDAV multistatus");
    Multistatus result;
    // Returning from the lambda leaves just the current child, so the overflow is noted here and
    // judged after the walk. The answer is then refused, since a shortened list would look
    // complete.
    bool too_many = false;
    each_child(root, [&](const xmlNode* node) {
        if (is(node, dav_ns, "sync-token")) {
            if (auto value = text(node, max_small_text_bytes))
                result.sync_token = std::string(trimmed(*value));
        } else if (is(node, dav_ns, "response")) {
            if (result.responses.size() >= max_multistatus_responses) {
                too_many = true;
                return;
            }
            if (auto response = read_response(node))
                result.responses.push_back(std::move(*response));
        }
    });
    if (too_many)
        return std::unexpected("the server's answer lists too many resources");
    return result;
}

} // namespace fokusari::core
