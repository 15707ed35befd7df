// The results and messages for a test input that is not a count and two
// rows of numbers, or that cannot be read.
#include "input_faults.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace testdata::perturb {

namespace {

Result bad_input(std::uint64_t line, std::string message)
{
    Result result;
    result.outcome = Outcome::bad_input;
    result.line = line;
    result.message = std::move(message);
    return result;
}

Result read_failure(int error_number)
{
    Result result;
    result.outcome = Outcome::read_error;
    result.error_number = error_number;
    return result;
}

// Offending text, already escaped by the reader, in double quotes.
std::string in_quotes(const std::string& text)
{
    return '"' + text + '"';
}

// The offending text of a token that is not a number, with the rule a
// reader may not expect where it directly follows a number.
std::string found_text(const TokenFault& fault)
{
    std::string text = in_quotes(fault.found);
    if (fault.follows_number) {
        text += " (a number ends at the first character that is not a digit)";
    }
    return text;
}

// Text editors on Windows save with a byte order mark, or as UTF-16, unless
// told otherwise; the count then fails on the mark's bytes.
std::string encoding_of(std::string_view head)
{
    if (head.substr(0, 3) == "\xEF\xBB\xBF") {
        return "a UTF-8 byte order mark";
    }
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") {
        return "UTF-16 text";
    }
    return {};
}

} // namespace

Result bad_count(const NumberReader& reader)
{
    switch (reader.kind()) {
    case Token::end:
        return bad_input(reader.end_line(), "expected the count, found end of file");
    case Token::not_number:
        if (const std::string encoding = encoding_of(reader.head()); !encoding.empty()) {
            return bad_input(reader.line(), "expected the count, found " + encoding +
                                                "; save the file as plain ASCII or as UTF-8 without a byte order mark");
        }
        return bad_input(reader.line(), "expected the count, found " + in_quotes(reader.found()));
    case Token::out_of_range:
        return bad_input(reader.line(), "the count " + in_quotes(reader.found()) + " is outside the 32-bit range");
    default:
        return read_failure(reader.error_number());
    }
}

TokenFault fault_of(const NumberReader& reader)
{
    TokenFault fault;
    fault.kind = reader.kind();
    fault.found = reader.found();
    fault.follows_number = reader.follows_number();
    fault.line = reader.line();
    fault.end_line = reader.end_line();
    fault.error_number = reader.error_number();
    return fault;
}

Result bad_value(const TokenFault& fault, int row, std::int32_t i, std::int32_t d)
{
    const std::string where = " in row " + std::to_string(row);
    const std::string which = "value " + std::to_string(i + 1) + " of " + std::to_string(d) + where;
    switch (fault.kind) {
    case Token::end:
        return bad_input(fault.end_line,
                         "expected " + std::to_string(d) + " values" + where + ", found " + std::to_string(i));
    case Token::not_number:
        return bad_input(fault.line, "expected a number as " + which + ", found " + found_text(fault));
    case Token::out_of_range:
        return bad_input(fault.line, which + ", " + in_quotes(fault.found) + ", is outside the 32-bit range");
    default:
        return read_failure(fault.error_number);
    }
}

Result bad_value(const NumberReader& reader, int row, std::int32_t i, std::int32_t d)
{
    return bad_value(fault_of(reader), row, i, d);
}

} // namespace testdata::perturb
