/*
 * Holds the default English texts of the main window's messages, each paired with the name under
 * which a language file translates it. The enums in MainMessages.h size both arrays, so a text is
 * found by its place: an entry's position must match its enumerator's position.
 */
#include "MainMessages.h"

// Entries follow TMyStrings in order, so a text added here without its enumerator at the same
// place shifts every later message. The %s and %d marks are filled in order by Format: WhoIsTrying
// with {domain, host} gives "Trying to get info about <domain> from <host>...".
const TMyStringArray MyTranslationStrings = {{
    {"FilterLogFiles", "Log files"},
    {"FilterTextFiles", "Text files"},
    {"FilenameLoaded", "%s loaded."},
    {"ActionFinished", "Finished."},
    {"WhoIsTrying", "Trying to get info about %s from %s..."},
    {"WhoIsDialogDomainTitle", "Please enter domain name"},
    {"WhoIsDialogRequest", "Please enter filter term"},
    {"WhoIsFinished", "Query (whois) for %s finished."},
    {"WhoIsHeader", "Corvina WhoIs query for %s on %s"},
    {"WhoIsFiltering", "Filtering %s..."},
    {"WhoIsFilterFinished", "Filtering email addresses (whois) finished."},
    {"TraceRouteDialogTitle", "Please enter domain name or IP"},
    {"TraceRouteTracing", "Tracing %s..."},
    {"TraceRouteFinished", "Query (traceroute) for %s finished."},
    {"HTTPNoValidClipboardURL", "No valid URL could be found in your clipboard:"},
    {"HTTPRedirected", "Redirected (%d) to: %s"},
}};

// Entries follow TMyAddedStrings in order. The batch lookup fills WhoIsProgress with the 1-based
// place and the total, so the third of ten domains shows "3 of 10". If the batch stops there,
// WhoIsStopped is appended after a space, giving "3 of 10 (stopped)".
const TMyAddedStringArray MyAddedTranslationStrings = {{
    {"TraceRouteRawSocket", "Traced with a raw ICMP socket."},
    {"TraceRouteDatagramSocket", "Traced with an ICMP datagram socket (ping socket)."},
    {"TraceRouteHelperSocket", "Traced through corvina-icmp-helper, which sends the probes itself."},
    {"TraceRouteNoSocket",
     "No ICMP socket could be opened: install corvina-icmp-helper beside Corvina with the "
     "capability (setcap cap_net_raw+ep corvina-icmp-helper), or allow ping sockets for your "
     "group with sysctl net.ipv4.ping_group_range."},
    {"UsersWithoutSID", "Some accounts have no SID:"},
    {"UsersMoreWithoutSID", "(and %d more)"},
    {"WhoIsHistoryReadOnly",
     "The lookup history \"%s\" can only be read: new lookups are not added to it."},
    {"WhoIsHistoryUnusable", "The lookup history cannot be used: %s"},
    {"WhoIsHistoryUnavailable", "History unavailable"},
    {"WhoIsHistorySetAside",
     "The lookup history \"%s\" was damaged or belonged to another program: it was moved to "
     "\"%s\" unchanged, and the history starts anew."},
    {"WhoIsProgress", "%d of %d"},
    {"WhoIsStopped", "(stopped)"},
    {"WhoIsFilterFiles", "%d files"},
    {"WhoIsFilterNotRead", "%d not read"},
    {"WhoIsFilterFull", "too many matches"},
    {"HTTPCaptureFound", "Addresses of %d browser windows read."},
    {"HTTPCaptureNoBrowser", "No browser window is open."},
    {"HTTPCaptureNotExposed",
     "A browser window shows no address over the accessibility bus: start Chromium with "
     "--force-renderer-accessibility and Firefox with GNOME_ACCESSIBILITY=1."},
    {"HTTPCaptureNoBus",
     "The desktop's accessibility bus is not running, so no browser address can be read."},
    {"WhoIsStoppedQuery", "Query (whois) for %s stopped."},
    {"TraceRouteStopped", "Query (traceroute) for %s stopped."},
    {"HTTPStopped", "Stopped."},
}};
