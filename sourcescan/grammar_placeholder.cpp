// Stands in for the statement grammar until it is built: it pulls every token
// from the scanner, so comments are recorded, and makes no statement.
#include "grammar_seam.h"
#include "scanner.h"

int ParseStatements()
{
    while (ScanToken() != 0) {
    }
    return 0;
}
