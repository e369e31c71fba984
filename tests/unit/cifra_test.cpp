/*
 * Checks the scrambling of passwords at two levels: CifraTexto, one pass in a mode given by
 * letter, and the Cifra object, whose CifrarSenha and DecifrarSenha make and read the stored form.
 * One pass turns n bytes into 2 + 2n hex digits, and the stored sizes expected here match four
 * such passes. Results vary between calls, so the tests compare sizes, digits and round trips
 * instead of fixed scrambled text.
 */
#include "common/cifra.hpp"

#include <gtest/gtest.h>

#include <string>

namespace orvalis {
namespace {

const Cifra kCifra("Fq7#Lm2vRx9!Tb4w");

TEST(Cifra, StoredFormHasFourLayersAndComesBack) {
    std::string s = kCifra.CifrarSenha("abc");
    // Four passes of 2 + 2n from 3 bytes: 8, 18, 38, 78.
    EXPECT_EQ(s.size(), 78u);
    EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(kCifra.DecifrarSenha(s), "abc");
    EXPECT_EQ(kCifra.CifrarSenha("12345678").size(), 158u);
}

TEST(Cifra, EmptyTextScramblesTo30DigitsAndBackToEmpty) {
    std::string s = kCifra.CifrarSenha("");
    // Even empty text gains two digits in the first pass: 2, 6, 14, 30.
    EXPECT_EQ(s.size(), 30u);
    EXPECT_EQ(kCifra.DecifrarSenha(s), "");
}

TEST(Cifra, BadInputUnscramblesToEmptyWithoutRaising) {
    for (const char* entrada : {"", "zz", "XYZ123", "0G1122", "A"}) {
        EXPECT_EQ(kCifra.DecifrarSenha(entrada), "") << entrada;
        EXPECT_EQ(kCifra.Decifrar(entrada), "") << entrada;
    }
    // CifraTexto raises on malformed digits, while the Cifra methods above answer an empty string.
    EXPECT_THROW(CifraTexto("D", "12", "k"), std::invalid_argument);  // the empty pair is still read
    EXPECT_THROW(CifraTexto("D", "12GG", "k"), std::invalid_argument);
}

TEST(Cifra, ModeIsCaseInsensitiveAndUnknownModeGivesEmpty) {
    const std::string chave = "chave";
    EXPECT_EQ(CifraTexto("d", CifraTexto("e", "texto", chave), chave), "texto");
    EXPECT_EQ(CifraTexto("D", CifraTexto("E", "texto", chave), chave), "texto");
    EXPECT_EQ(CifraTexto("X", "texto", chave), "");
    EXPECT_EQ(CifraTexto("E", "texto", chave).size(), 2u + 2 * 5);
}

TEST(Cifra, EveryCodeFrom1To254RoundTrips) {
    // Codes 0 and 255 are left out of what this test promises.
    for (int c = 1; c <= 254; ++c) {
        std::string um(1, static_cast<char>(c));
        EXPECT_EQ(CifraTexto("D", CifraTexto("E", um, "k3y"), "k3y"), um) << c;
    }
}

TEST(Cifra, SameTextScramblesDifferentlyAndBothDecode) {
    int iguais = 0;
    for (int i = 0; i < 20; ++i) {
        std::string a = kCifra.CifrarSenha("segredo"), b = kCifra.CifrarSenha("segredo");
        iguais += a == b;
        EXPECT_EQ(kCifra.DecifrarSenha(a), "segredo");
        EXPECT_EQ(kCifra.DecifrarSenha(b), "segredo");
    }
    // Single pairs may coincide by chance; only twenty equal pairs out of twenty fail.
    EXPECT_LT(iguais, 20);
}

TEST(Cifra, Utf8AndLongPasswordsRoundTrip) {
    std::string senha = "pão-de-açúcar ÇÉ " + std::string(64, 'x');
    std::string s = kCifra.CifrarSenha(senha);
    EXPECT_EQ(kCifra.DecifrarSenha(s), senha);
    // 128 bytes grow to 258, 518, 1038 and then 2078 digits.
    EXPECT_LE(kCifra.CifrarSenha(std::string(128, 'y')).size(), 2078u);  // fits the scrambled columns
}

TEST(Cifra, SingleByteTextOfOlderInstallationsReadsAsLatin1) {
    // "ação" stored one byte per character
    std::string latin1 = "a\xE7\xE3o";
    // Cifrar applied twice gives a form that DecifrarSenha reads.
    std::string s = kCifra.Cifrar(kCifra.Cifrar(latin1));
    EXPECT_EQ(kCifra.DecifrarSenha(s), "ação");
}

TEST(Cifra, OtherKeyDoesNotDecode) {
    Cifra outra("0123456789abcdef");
    EXPECT_NE(outra.DecifrarSenha(kCifra.CifrarSenha("segredo")), "segredo");
}

}  // namespace
}  // namespace orvalis
