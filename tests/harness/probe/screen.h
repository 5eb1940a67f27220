// Screen reads and drawing: rows of the screen's pixels, the first frame of
// the dots, a stalled paint, and texts and icons drawn as the tool and the
// system draw them, for comparison with screenshots.
#pragma once

#include <string>

#include "query.h"

std::string SystemIconQuery(const Args& args);
std::string TextQuery(const Args& args);
std::string RowQuery(const Args& args);
std::string FirstFrameQuery(const Args& args);
std::string StallQuery(const Args& args);
