/*
 * Checks text building that needs no server: the line shown for a failed HTTP status and the
 * encoding of form fields. The error line takes the standard phrase for the status first, then the
 * server's own, and is left with the number when both are empty. Form output is compared as exact
 * strings, so a change in order or escaping shows at once.
 */
#include "engine/net/web_request.h"

#include <gtest/gtest.h>

#include "engine/net/web_client.h"

namespace {

using engine::ErrorForm;
using engine::WebRequest;

struct ErrorTextCase {
  int status;
  std::string_view serverPhrase;
  ErrorForm form;
  std::string_view expected;
};

TEST(WebRequestErrorText, StandardPhrasesWinAndUnknownCodesFallBack) {
  // A known status ignores the server's words, so 400 with "Whatever" gives "400 Bad Request". 599
  // has only those words, and without them the line must end at the number, with no trailing
  // space.
  const ErrorTextCase cases[] = {
      {404, "Not Found", ErrorForm::FileFetch, "404 Not Found"},
      {404, "Not Found", ErrorForm::Exchange, "HTTP/1.1 404 Not Found"},
      {500, "", ErrorForm::Exchange, "HTTP/1.1 500 Internal Server Error"},
      {400, "Whatever", ErrorForm::FileFetch, "400 Bad Request"},
      {413, "", ErrorForm::FileFetch, "413 Content Too Large"},
      {418, "Short And Stout", ErrorForm::FileFetch, "418 I'm a teapot"},
      {429, "", ErrorForm::FileFetch, "429 Too Many Requests"},
      {451, "", ErrorForm::FileFetch, "451 Unavailable For Legal Reasons"},
      {503, "Busy", ErrorForm::Exchange, "HTTP/1.1 503 Service Unavailable"},
      {510, "", ErrorForm::FileFetch, "510 Not Extended"},
      {511, "", ErrorForm::FileFetch, "511 Network Authentication Required"},
      {499, "Client Closed Request", ErrorForm::FileFetch, "499 Client Closed Request"},
      {599, "Custom Failure", ErrorForm::Exchange, "HTTP/1.1 599 Custom Failure"},
      {599, "", ErrorForm::FileFetch, "599"},
      {599, "", ErrorForm::Exchange, "HTTP/1.1 599"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(WebRequest::httpErrorText(c.status, c.form, c.serverPhrase), c.expected);
  }
}

TEST(WebRequestErrorText, EveryErrorStatusOfTheStandardHasAPhrase) {
  for (int status : {400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 412, 413,
                     414, 415, 416, 417, 421, 422, 426, 500, 501, 502, 503, 504, 505}) {
    EXPECT_FALSE(WebRequest::standardReasonPhrase(status).empty()) << status;
  }
  EXPECT_TRUE(WebRequest::standardReasonPhrase(419).empty());
  EXPECT_TRUE(WebRequest::standardReasonPhrase(0).empty());
}

TEST(WebClientEncodeForm, KeepsOrderAndEncodesUtf8AndReservedCharacters) {
  EXPECT_EQ(engine::WebClient::encodeForm({}), "");
  EXPECT_EQ(engine::WebClient::encodeForm({{"id", "42"}, {"name", "Stand B12"}}),
            "id=42&name=Stand+B12");
  EXPECT_EQ(engine::WebClient::encodeForm({{"z", "1"}, {"a", "2"}}), "z=1&a=2");
  // The ü becomes its UTF-8 bytes C3 BC, and a literal plus must become %2B because a bare +
  // stands for a space.
  EXPECT_EQ(engine::WebClient::encodeForm({{"q", "ü&=+%/?#"}}), "q=%C3%BC%26%3D%2B%25%2F%3F%23");
  EXPECT_EQ(engine::WebClient::encodeForm({{"keep", "AZaz09-._~"}, {"", ""}}), "keep=AZaz09-._~&=");
  // The length 3 is needed: built from the pointer alone, the string would end at the NUL.
  EXPECT_EQ(engine::WebClient::encodeForm({{"nl", "a\r\nb"}, {"nul", std::string("x\0y", 3)}}),
            "nl=a%0D%0Ab&nul=x%00y");
}

}  // namespace
