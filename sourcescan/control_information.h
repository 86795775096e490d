// The control statements that open a brace block, with a record for each
// closing brace, linked into if/else and try/catch chains. Nothing reads the
// list back; it shows in the debug trace only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class SourceScanC;

struct ControlBlockData {
    int32_t type = 0;  // 1 if, 2 else if, 3 else, 4 while, 5 for, 6 try, 7 catch, 8 switch, 11 do
    int32_t beginLineNo = 0;
    int32_t endLineNo = 0;
    std::string parameter;
    uint8_t bHaveBlock = 1;
    uint8_t bEnd = 0;
    ControlBlockData* pPair = nullptr;
    ControlBlockData* pNext = nullptr;
    ControlBlockData* pPrev = nullptr;
    ControlBlockData* pParent = nullptr;
    uint8_t bNoDefault = 0;
    std::vector<std::string> decomposedParameter;
    std::vector<std::pair<std::string, std::string>> conditionOperands;
    uint8_t bEnable = 1;
    int32_t ifdefWarning = 0;
    uint8_t bInFunction = 0;

    int32_t GetType() const { return type; }
    int32_t GetBeginLineNo() const { return beginLineNo; }
};

class ControlInformation {
public:
    struct Element {
        std::string text;
        uint8_t flag = 0;  // 1: from inside an opened-up parenthesised group
    };

    virtual ~ControlInformation() = default;
    void Initialize(SourceScanC* owner) { m_owner = owner; }

    void AddBeginBlockControl(int type, const std::string& parameter, int32_t beginLineNo, int32_t endLineNo,
                              bool bHaveBlock = true, bool bInFunction = false);
    ControlBlockData* AddEndBlockControl(const std::string& parameter, int32_t lineNo, bool bInFunction);
    bool UpdateEndBlockControl(const std::string& parameter, int32_t afterLineNo, bool bInFunction);
    bool WhileSemicolon(const std::string& parameter, int32_t beginLineNo, int32_t endLineNo, bool bInFunction);

    static std::string GetForConditionParameter(const std::string& parameter);
    static void DecomposeParameter(const std::string& text, std::vector<Element>& list, uint8_t flag);
    static bool JoinNameTokens(const std::vector<std::string>& tokens, std::string& name);

    const std::vector<std::unique_ptr<ControlBlockData>>& Records() const { return m_records; }

private:
    ControlBlockData* MakeBegin(int type, const std::string& parameter, int32_t beginLineNo, int32_t endLineNo,
                                bool bHaveBlock, bool bInFunction);
    void Decompose(ControlBlockData& record);
    void SetPrevNext(std::size_t position, bool ifSearch);
    bool DisabledNow(bool& indeterminate) const;

    std::vector<std::unique_ptr<ControlBlockData>> m_records;
    SourceScanC* m_owner = nullptr;
};
