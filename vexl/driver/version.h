// The version text that the banner, the credits and the reports show.
#pragma once

constexpr const char* version_text = "3.4";
