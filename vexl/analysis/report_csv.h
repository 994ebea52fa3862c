// The CSV report (-infocsv): one line per ROM, every value a double-quoted
// field followed by a comma, under one header row per run.
#pragma once

// Fills the report hooks with the CSV preset; the entry and table hooks
// stay as they are (the table's end ends the line). Called once by the
// batch set-up, before the first file.
void use_csv_format();

// Set at start; the analysis writes the header row before the first entry
// of a CSV run and clears it, so a run has one header row however many
// files it reports.
extern bool csv_header_pending;

// Writes the header row to info_stream: the fixed columns, one column per
// digest the options ask for, the database and own-block columns. Each
// name is followed by a comma, like each value of an entry.
void print_csv_header();
