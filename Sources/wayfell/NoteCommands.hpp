#pragma once
// The `inbox` command (notes left for a project) and `report` (a Markdown report of a session's work).
#include "wayfell/CommandSupport.hpp"

namespace murvo::helper {

// Adds a note with `add "text"`, else lists the project's notes; 1 when the note was not saved.
int runInbox(const Args& args);
// Saves the Markdown on standard input (or from --file) as a report with the given title; 2 without title or text.
int runReport(const Args& args);

}  // namespace murvo::helper
