// Error lines of SourceScan: "<program> Error: <message>" on stderr, the
// message taken from a fixed table by number.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

constexpr int kErrorTableSize = 83;

extern int32_t g_lastErrorNo;

class MyException : public std::exception {
public:
    MyException() = default;
    // count, then that many C strings.
    void SetError(uint32_t number, int count, ...);

    uint32_t m_number = 0;
    std::vector<std::string> m_args;
};

class MyErrors {
public:
    virtual ~MyErrors() = default;

    std::string MakeMessage(const std::string& message) const;
    void PrintError(const std::string& message);

    std::string m_programName;
    std::string m_lastMessage;
};

extern MyErrors g_myErrors;

const char* GetErrorText(int number);  // null outside the table
int CountPlaceholders(const std::string& message);
bool FormatErrorMessage(const std::string& message, const std::vector<std::string>& args,
                        std::string& result);
void ReportError(int number, const std::vector<std::string>& args);
void ReportErrorNowArgs(int number, const std::vector<std::string>& given);

// Takes as many texts as the message has placeholders; missing ones stay empty.
template <class... Texts>
void ReportErrorNow(int number, const Texts&... texts)
{
    ReportErrorNowArgs(number, std::vector<std::string>{std::string(texts)...});
}
