#pragma once
// What the tool's sample site (SampleSiteHandler, loopback_site.h) serves, for
// tests that check what the tool made of its pages:
//
//   /search.asp?keyword=<GBK bytes>&Condition=title&types=DownLoad
//       a GBK result page: one table-cell line per hit, in the site's form,
//       among lines that only look like hits. "%XX" in the keyword is decoded
//       first. A keyword the site does not know gives a page without hits.
//   /soft/<id>.html
//       the hit's page: the download link "http://<Host header>/down/<file>"
//       after the download picture, then a mirror link; the page of a hit
//       whose file is still missing has no download link
//   /down/<file>
//       the file: application/octet-stream, as an attachment under its name
//   anything else
//       404 with an HTML body

#include <string>
#include <vector>

#include "runtime/core/text.h"

namespace testsite {

struct SampleHit {
  Text title;        // GBK, as the result page shows it
  std::string link;  // site-relative: "/soft/101.html"
  std::string file;  // what the hit's page links to under /down/; "" when it has no download link
};

// The hits of the result page for a keyword (its GBK bytes), in page order.
std::vector<SampleHit> SampleSiteHits(const Text& keyword);

// The bytes the site serves as /down/<file>; "" for a file it does not have.
std::string SampleFileBytes(const std::string& file);

}  // namespace testsite
