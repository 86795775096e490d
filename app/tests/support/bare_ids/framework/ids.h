/* Gives two commands their numeric ids, stored as unsigned values. */
enum ZepCommandID : unsigned {
    ZEP_ID_IMPACT = 32936,
    ZEP_ID_TOOL_ENTRY = 1006,
};
