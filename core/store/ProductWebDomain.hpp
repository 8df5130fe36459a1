#pragma once
#include <optional>
#include <string>

// The product's web domain: the cookies of the server session live under
// it. A setting of the process; by default the host of the API base address.
namespace ProductWebDomain {

std::string current();
// None: back to the host of the API base address. Cleared by a shared reset.
void set(std::optional<std::string> domain);

// Whether a cookie's domain belongs to `domain`: the same host, or a
// subdomain of it (".x.example.com" and "x.example.com" under "example.com").
// Case-insensitive; a leading dot on either side is ignored.
bool cookieDomainMatches(const std::string& cookieDomain, const std::string& domain);

// The host of an http(s) address ("http://127.0.0.1:8787/" -> "127.0.0.1").
std::string hostOf(const std::string& url);

}  // namespace ProductWebDomain
