// tournament_html.h - report.html: a tournament's figures as one
// self-contained page (no scripts, no network): the duel matrix as a
// coloured grid, the ratings and every free-for-all figure as bars with
// their intervals, all drawn as SVG, with the battle count and the command
// that plays the same battles again.
#pragma once

#include "tournament_report.h" // TournamentReport
#include "tournament_stats.h"  // TournamentFigures

#include <string> // the page

// The page of `report`'s figures.
std::string tournament_html(const TournamentReport &report, const TournamentFigures &figures);
