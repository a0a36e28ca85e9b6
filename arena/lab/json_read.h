// json_read.h - reads back the JSON the arena writes (a tournament's
// report.json), for merging the reports of shards: objects, arrays,
// strings, numbers, true, false and null.
#pragma once

#include <map>    // an object's members
#include <string> // text, keys
#include <vector> // an array's items

//----------------------------------------------------------------------------
// Types
//----------------------------------------------------------------------------
struct JsonValue {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    bool b = false;
    double n = 0;
    std::string s; // a string, or a number as written
    std::vector<JsonValue> items;
    std::map<std::string, JsonValue> members;

    // The member `key` of an object; a null value when there is none.
    const JsonValue &operator[](const std::string &key) const;
};

//----------------------------------------------------------------------------
// Functions
//----------------------------------------------------------------------------

// Parses `text`; false, with where and why in `error`, on anything that is
// not one JSON value.
bool json_parse(const std::string &text, JsonValue &out, std::string &error);

// `s` as a JSON string, quotes included.
std::string json_quote(const std::string &s);
