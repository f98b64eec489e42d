/*
 * Builds two descriptions of the service, a WADL document and an HTML page, as strings. Both loop
 * over one constant table of query parameters, so a row added there shows up in both. The table is
 * separate from the one the request parser reads by, and nothing compares them, so a parameter
 * added, dropped or changed there has to be changed here by hand. Its texts go into the markup as
 * they stand, without escaping.
 */
#include "pages.h"

#include <string_view>

namespace respserve {
namespace {

// The views point at string literals, which live as long as the program. The WADL document uses
// all three fields, the HTML page just name and meaning.
struct Described {
  std::string_view name, type, meaning;
};

// Rows appear in both documents in this order. Names are the long ones; short names are mentioned
// in the meaning. A meaning must not hold a bare ampersand or a less-than sign, which would break
// the XML.
const Described parameters[] = {
    {"starttime", "xs:dateTime", "epochs ending on or after this time (short: start)"},
    {"endtime", "xs:dateTime", "epochs starting on or before this time (short: end)"},
    {"startbefore", "xs:dateTime", "epochs starting before this time"},
    {"startafter", "xs:dateTime", "epochs starting after this time"},
    {"endbefore", "xs:dateTime", "epochs ending before this time"},
    {"endafter", "xs:dateTime", "epochs ending after this time"},
    {"network", "xs:string", "network codes, comma list, ? and * (short: net)"},
    {"station", "xs:string", "station codes (short: sta)"},
    {"location", "xs:string", "location codes, -- for the empty one (short: loc)"},
    {"channel", "xs:string", "channel codes (short: cha)"},
    {"minlatitude", "xs:double", "southern limit, degrees (short: minlat)"},
    {"maxlatitude", "xs:double", "northern limit, degrees (short: maxlat)"},
    {"minlongitude", "xs:double", "western limit, degrees (short: minlon)"},
    {"maxlongitude", "xs:double", "eastern limit, degrees (short: maxlon)"},
    {"latitude", "xs:double", "centre of a circle, degrees (short: lat)"},
    {"longitude", "xs:double", "centre of a circle, degrees (short: lon)"},
    {"minradius", "xs:double", "inner radius of the circle, degrees"},
    {"maxradius", "xs:double", "outer radius of the circle, degrees"},
    {"level", "xs:string", "network, station (default), channel or response"},
    {"includerestricted", "xs:boolean", "every channel is open: true and false answer alike"},
    {"includeavailability", "xs:boolean", "false only"},
    {"updatedafter", "xs:dateTime", "epochs whose rows were loaded after this time"},
    {"matchtimeseries", "xs:boolean", "false only"},
    {"format", "xs:string", "xml (default) or text"},
    {"nodata", "xs:int", "204 (default) or 404: the status when nothing matches"},
};

}  // namespace

// The opening text leaves the request element of the GET method open, the loop fills it with one
// param per row, and the closing text ends it. The row for nodata, for example, becomes a param of
// style query and type xs:int whose doc text is its meaning.
std::string wadl_document() {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<application xmlns=\"http://wadl.dev.java.net/2009/02\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">\n"
      "  <resources base=\"/fdsnws/station/1/\">\n"
      "    <resource path=\"query\">\n"
      "      <method name=\"GET\" id=\"query\">\n        <request>\n";
  for (const Described& p : parameters) {
    out += "          <param name=\"";
    out += p.name;
    out += "\" style=\"query\" type=\"";
    out += p.type;
    out += "\"><doc>";
    out += p.meaning;
    out += "</doc></param>\n";
  }
  // The POST method lists no params: its parameters and selections travel as lines of a plain text
  // body, not in the URL.
  out +=
      "        </request>\n"
      "        <response status=\"200\"><representation mediaType=\"application/xml\"/>"
      "<representation mediaType=\"text/plain\"/></response>\n"
      "        <response status=\"204 400 404 413 414 500 503\"><representation mediaType=\"text/plain\"/></response>\n"
      "      </method>\n"
      "      <method name=\"POST\" id=\"postQuery\">\n"
      "        <request><representation mediaType=\"text/plain\"/></request>\n"
      "        <response status=\"200\"><representation mediaType=\"application/xml\"/>"
      "<representation mediaType=\"text/plain\"/></response>\n"
      "      </method>\n"
      "    </resource>\n"
      "    <resource path=\"version\"><method name=\"GET\"><response><representation mediaType=\"text/plain\"/>"
      "</response></method></resource>\n"
      "    <resource path=\"application.wadl\"><method name=\"GET\"><response>"
      "<representation mediaType=\"application/xml\"/></response></method></resource>\n"
      "  </resources>\n</application>\n";
  return out;
}

// The links to query, version and application.wadl are relative, so they work only when the page
// is served at the service's base path with its final slash. The link to the web view starts at
// the root of the server instead.
std::string service_page() {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>fdsnws-station</title></head>\n"
      "<body>\n<h1>FDSN station web service, version 1</h1>\n"
      "<p>The network's stations, channels and instrument responses from the respdb database, as "
      "FDSN StationXML 1.2 or as text.</p>\n"
      "<h2>Endpoints</h2>\n<ul>\n"
      "<li><a href=\"query\">query</a>: GET with the parameters below, or POST with <code>key=value</code> "
      "lines followed by selection lines <code>NET STA LOC CHA START END</code></li>\n"
      "<li><a href=\"version\">version</a></li>\n<li><a href=\"application.wadl\">application.wadl</a></li>\n"
      "</ul>\n<p>The network as a person sees it, with its responses plotted: <a href=\"/respdb/\">/respdb/</a>.</p>\n"
      "<h2>Parameters of query</h2>\n<table>\n";
  for (const Described& p : parameters) {
    out += "<tr><td><code>";
    out += p.name;
    out += "</code></td><td>";
    out += p.meaning;
    out += "</td></tr>\n";
  }
  // Ampersands in the links are written as entities, as HTML asks; the browser sends plain ones.
  // The second question mark in cha=HH? belongs to the value, since only the first one in a URL
  // begins the query.
  out +=
      "</table>\n<h2>Examples</h2>\n<ul>\n"
      "<li><a href=\"query?level=station&amp;format=text\">query?level=station&amp;format=text</a>: every station</li>\n"
      "<li><a href=\"query?net=XN&amp;sta=VLT1&amp;level=channel\">query?net=XN&amp;sta=VLT1&amp;level=channel</a></li>\n"
      "<li><a href=\"query?net=XN&amp;sta=VLT1&amp;cha=HH?&amp;level=response\">"
      "query?net=XN&amp;sta=VLT1&amp;cha=HH?&amp;level=response</a></li>\n"
      "</ul>\n</body></html>\n";
  return out;
}

}  // namespace respserve
