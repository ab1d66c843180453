#pragma once
// Numbers typed into text fields: the one place that reads them.
#include <QStringView>
#include <cstdint>

namespace ps::numbers {

// The leading number of a text: blanks, tabs and line feeds are skipped
// anywhere; then a sign, digits, one decimal point and an exponent, or
// "&H"/"&O" followed by hexadecimal/octal digits. No number reads as 0.
double leadingNumber(QStringView text);

// True when the whole text, leading and trailing blanks aside, is one number
// of the grammar above.
bool isNumber(QStringView text);

// Nearest integer; a half goes to the even neighbour (2.5 -> 2, 3.5 -> 4).
double roundHalfEven(double value);

// Rounded half to even, then saturated to the type's range (NaN gives 0).
std::int16_t toInt16(double value);
std::uint8_t toUInt8(double value);

// The leading number (blanks around it do not count), as a rounded, saturated
// 16-bit / 8-bit value. The text is expected to pass isNumber.
std::int16_t textToInt16(QStringView text);
std::uint8_t textToUInt8(QStringView text);

}  // namespace ps::numbers
