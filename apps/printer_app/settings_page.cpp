// The driver settings page: the stored profile, rendering intent, screening, ink set
// and passes, written to the plug-in's settings store through its exports.
#include <sys/socket.h>

#include <cstdlib>
#include <string>

#include "offer.h"
#include "plugin_host.h"
#include "printer.h"

namespace quendra::printer_app {

namespace {

// Clients on the local socket or the loopback address are the user's own; others must
// pass PAPPL's authentication (an auth-service), and without one the page is forbidden.
bool authorized(pappl_client_t* client) {
    http_addr_t* addr = httpGetAddress(papplClientGetHTTP(client));
    const bool local = addr && (httpAddrFamily(addr) == AF_LOCAL || httpAddrLocalhost(addr));
    if (!local) {
        const http_status_t code = papplClientIsAuthorized(client);
        if (code != HTTP_STATUS_CONTINUE) {
            papplClientRespond(client, code, nullptr, nullptr, 0, 0);
            return false;
        }
    }
    return papplClientHTMLAuthorize(client);
}

template <std::size_t N>
void select(pappl_client_t* client, const char* name, const char* label,
            const std::array<std::string_view, N>& table, int current) {
    papplClientHTMLPrintf(client, "<tr><th><label for=\"%s\">%s:</label></th><td><select name=\"%s\" id=\"%s\">",
                          name, label, name, name);
    for (std::size_t i = 0; i < N; ++i) {
        const std::string value(table[i]);
        papplClientHTMLPrintf(client, "<option value=\"%s\"%s>%s</option>", value.c_str(),
                              static_cast<int>(i) == current ? " selected" : "", value.c_str());
    }
    papplClientHTMLPuts(client, "</select></td></tr>\n");
}

// The form's values, checked against what is offered; nullopt with `why` when one is not.
std::optional<StoredChoices> readForm(int n, cups_option_t* form, const ProfileList& profiles, std::string& why) {
    StoredChoices c;
    const char* profile = cupsGetOption("profile", n, form);
    if (!profile || !profiles.count(profile)) {
        why = "Unknown profile.";
        return std::nullopt;
    }
    c.profile = profile;
    const auto pick = [&](const char* name, auto& table, int& into) {
        const char* v = cupsGetOption(name, n, form);
        const auto i = v ? keywordIndex(table, v) : std::nullopt;
        if (!i) return false;
        into = *i;
        return true;
    };
    if (!pick("intent", kIntentKeywords, c.intent) || !pick("dither", kDitherKeywords, c.ditherType) ||
        !pick("ink-set", kInkSetKeywords, c.inkSet)) {
        why = "Unknown choice.";
        return std::nullopt;
    }
    const char* passes = cupsGetOption("passes", n, form);
    char* end = nullptr;
    const long p = passes ? std::strtol(passes, &end, 10) : 0;
    if (!passes || end == passes || *end || p < 1 || p > 16) {
        why = "Passes must be a number from 1 to 16.";
        return std::nullopt;
    }
    c.passes = static_cast<int>(p);
    return c;
}

}  // namespace

bool settingsPage(pappl_client_t* client, void*) {
    if (!authorized(client)) return true;
    PluginHost& host = PluginHost::instance();
    std::string status;
    if (papplClientGetMethod(client) == HTTP_STATE_POST) {
        cups_option_t* form = nullptr;
        const int n = papplClientGetForm(client, &form);
        if (n == 0) {
            status = "Invalid form data.";
        } else if (!papplClientIsValidForm(client, n, form)) {
            status = "Invalid form submission.";
        } else {
            auto held = host.hold();
            std::string why;
            if (const auto c = readForm(n, form, host.profiles(held), why)) {
                try {
                    host.store(held, *c);
                    status = "Changes saved.";
                } catch (const std::exception& e) {
                    status = std::string("Not saved: ") + e.what() + ".";
                }
            } else {
                status = why;
            }
        }
        cupsFreeOptions(n, form);
        if (status == "Changes saved.") publishDefaults(papplClientGetSystem(client));
    }

    StoredChoices c;
    ProfileList profiles;
    {
        auto held = host.hold();
        c = host.stored(held);
        profiles = host.profiles(held);
    }
    if (!papplClientRespond(client, HTTP_STATUS_OK, nullptr, "text/html", 0, 0)) return true;
    papplClientHTMLHeader(client, "Driver Settings", 0);
    papplClientHTMLPuts(client, "<div class=\"content\"><div class=\"row\"><div class=\"col-12\">\n"
                                "<h1 class=\"title\">Driver Settings</h1>\n");
    if (!status.empty()) {
        papplClientHTMLPuts(client, "<div class=\"banner\">");
        papplClientHTMLEscape(client, status.c_str(), 0);
        papplClientHTMLPuts(client, "</div>\n");
    }
    papplClientHTMLPuts(client, "<p>Jobs that do not choose these for themselves (every job through a CUPS queue) "
                                "print with them.</p>\n");
    papplClientHTMLStartForm(client, papplClientGetURI(client), false);
    papplClientHTMLPuts(client, "<table class=\"form\"><tbody>\n"
                                "<tr><th><label for=\"profile\">Profile:</label></th><td>"
                                "<select name=\"profile\" id=\"profile\">");
    for (const auto& [name, path] : profiles) {
        papplClientHTMLPuts(client, "<option value=\"");
        papplClientHTMLEscape(client, name.c_str(), 0);
        papplClientHTMLPuts(client, name == c.profile ? "\" selected>" : "\">");
        papplClientHTMLEscape(client, name.c_str(), 0);
        papplClientHTMLPuts(client, "</option>");
    }
    papplClientHTMLPuts(client, "</select></td></tr>\n");
    select(client, "intent", "Rendering intent", kIntentKeywords, c.intent);
    select(client, "dither", "Dither type", kDitherKeywords, c.ditherType);
    select(client, "ink-set", "Ink set", kInkSetKeywords, c.inkSet);
    papplClientHTMLPrintf(client,
                          "<tr><th><label for=\"passes\">Passes:</label></th><td><input type=\"number\" "
                          "name=\"passes\" id=\"passes\" min=\"1\" max=\"16\" value=\"%d\"></td></tr>\n",
                          c.passes);
    papplClientHTMLPuts(client, "<tr><th></th><td><input type=\"submit\" value=\"Save Changes\"></td></tr>\n"
                                "</tbody></table></form>\n</div></div></div>\n");
    papplClientHTMLFooter(client);
    return true;
}

}  // namespace quendra::printer_app
