/*
 * Turns vertex shader assembly text into a VsProgram and a VsProgram into GLSL 3.30 source. The
 * assembler works one line at a time: it parses operands, checks the finished instruction against
 * what earlier lines wrote, then appends it, and stops at the first error with a message naming
 * the line. While checking, it also records which inputs are read and which outputs are written.
 * The translator relies on those two masks, along with the vertex declaration, to decide which
 * attributes to declare and where fog comes from, and does no checking of its own, so a program
 * should be assembled successfully before it is translated.
 */
#include "platform/gfx/vsasm.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Here sources leaves out the destination, so mad with 3 sources takes four operands in the text.
struct OpInfo {
    const char* name;
    uint8_t op;
    uint8_t sources;
};

constexpr OpInfo OPS[] = {
    {"mov", VSOP_MOV, 1}, {"add", VSOP_ADD, 2}, {"sub", VSOP_SUB, 2},   {"mul", VSOP_MUL, 2},
    {"mad", VSOP_MAD, 3}, {"dp3", VSOP_DP3, 2}, {"dp4", VSOP_DP4, 2},   {"max", VSOP_MAX, 2},
    {"min", VSOP_MIN, 2}, {"rsq", VSOP_RSQ, 1}, {"m4x4", VSOP_M4X4, 2},
};

// Folds the case of a only, so b must be passed in lower case. The length test comes first, which
// lets a be an unterminated slice of the source text and keeps "mov" from matching "movx".
bool EqualNoCase(const char* a, size_t n, const char* b)
{
    if (std::strlen(b) != n)
        return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

// Accepts position and colour letters alike and gives 0 to 3, the bit number in write masks and
// the index in swizzles; -1 means no component.
int ComponentOf(char c)
{
    switch (std::tolower(static_cast<unsigned char>(c))) {
    case 'x':
    case 'r': return 0;
    case 'y':
    case 'g': return 1;
    case 'z':
    case 'b': return 2;
    case 'w':
    case 'a': return 3;
    default: return -1;
    }
}

// One operand between commas, already trimmed.
struct Operand {
    const char* p;
    size_t n;
};

// Parses one program into a VsProgram owned by the caller. Use a new object for each program,
// since Run does not reset the line counter. Each parsing step returns false once Fail has stored
// the message, and callers just pass that false up.
class Assembler {
public:
    Assembler(VsProgram* program, std::string* message) : prog_(program), message_(message) {}

    bool Run(const char* text, size_t length)
    {
        // Clearing first makes the counts and masks start at zero. After a failure the program
        // still holds the instructions accepted before the bad line, so its contents mean nothing
        // unless Run returned true.
        std::memset(prog_, 0, sizeof *prog_);
        std::memset(written_, 0, sizeof written_);
        bool header = false;
        size_t pos = 0;
        while (pos < length) {
            size_t end = pos;
            while (end < length && text[end] != '\n')
                end++;
            // Counted before blank and comment lines are skipped, so messages carry the line
            // number of the source text, starting at 1.
            line_++;
            // Cut comments and surrounding blanks.
            size_t stop = pos;
            while (stop < end && text[stop] != ';' &&
                   !(text[stop] == '/' && stop + 1 < end && text[stop + 1] == '/'))
                stop++;
            const char* s = text + pos;
            size_t n = stop - pos;
            Trim(&s, &n);
            pos = end + 1;
            if (n == 0)
                continue;
            // The first line with any content must be the version header and nothing else;
            // comments and blank lines may come before it.
            if (!header) {
                if (!EqualNoCase(s, n, "vs.1.1") && !EqualNoCase(s, n, "vs.1.0") &&
                    !EqualNoCase(s, n, "vs_1_1"))
                    return Fail("expected the header vs.1.1");
                header = true;
                continue;
            }
            if (!Instruction(s, n))
                return false;
        }
        if (!header)
            return Fail("empty program");
        return true;
    }

private:
    static void Trim(const char** s, size_t* n)
    {
        while (*n > 0 && std::isspace(static_cast<unsigned char>(**s))) {
            (*s)++;
            (*n)--;
        }
        while (*n > 0 && std::isspace(static_cast<unsigned char>((*s)[*n - 1])))
            (*n)--;
    }

    // Returns false so that callers can write "return Fail(...)". The quoted text is given by
    // pointer and length because operands are not terminated, and it is cut to 40 characters to
    // keep the message within the buffer.
    bool Fail(const char* what, const char* p = nullptr, size_t n = 0)
    {
        char buf[200];
        if (p)
            std::snprintf(buf, sizeof buf, "line %d: %s '%.*s'", line_, what, int(n > 40 ? 40 : n),
                          p);
        else
            std::snprintf(buf, sizeof buf, "line %d: %s", line_, what);
        if (message_)
            *message_ = buf;
        return false;
    }

    // Splits the line into a name, up to the first blank, and operands separated by commas. The
    // instruction is stored only after parsing and Check both succeed.
    bool Instruction(const char* s, size_t n)
    {
        size_t k = 0;
        while (k < n && !std::isspace(static_cast<unsigned char>(s[k])))
            k++;
        const OpInfo* info = nullptr;
        for (const OpInfo& o : OPS)
            if (EqualNoCase(s, k, o.name))
                info = &o;
        if (!info)
            return Fail("unknown instruction", s, k);
        if (prog_->count >= VS_MAX_INSTRUCTIONS)
            return Fail("too many instructions");

        Operand ops[5];
        int count = 0;
        size_t p = k;
        while (p < n) {
            size_t q = p;
            while (q < n && s[q] != ',')
                q++;
            if (count == 5)
                return Fail("too many operands");
            Operand o{s + p, q - p};
            Trim(&o.p, &o.n);
            if (o.n == 0)
                return Fail("empty operand");
            ops[count++] = o;
            p = q + 1;
            if (q == n)
                break;
            // A comma at the very end leaves p at n, which would end the loop quietly; this
            // reports "mov r0, r1," as an error.
            if (p >= n)
                return Fail("empty operand");
        }
        if (count != info->sources + 1)
            return Fail("wrong number of operands for", s, k);

        VsInstruction ins{};
        ins.op = info->op;
        ins.sourceCount = info->sources;
        if (!Dest(ops[0], &ins.dst))
            return false;
        for (int i = 0; i < info->sources; i++)
            if (!Source(ops[i + 1], &ins.src[i]))
                return false;
        if (!Check(ins))
            return false;
        prog_->code[prog_->count++] = ins;
        return true;
    }

    // Register name and number: r5, v0, c12, c[12], oPos, oFog, oD1, oT0.
    bool Register(const char* p, size_t n, uint8_t* type, uint8_t* index, size_t* used)
    {
        size_t i = 0;
        // Reads a decimal number at i, plain or in brackets, and moves i past it. Stopping at four
        // digits keeps value at 9999 or less, so it cannot overflow before the range test against
        // limit.
        auto number = [&](int limit, uint8_t* out) -> bool {
            bool bracket = i < n && p[i] == '[';
            if (bracket)
                i++;
            size_t start = i;
            int value = 0;
            while (i < n && std::isdigit(static_cast<unsigned char>(p[i])) && i - start < 4)
                value = value * 10 + (p[i++] - '0');
            if (i == start)
                return false;
            if (bracket) {
                if (i >= n || p[i] != ']')
                    return false;
                i++;
            }
            if (value >= limit)
                return false;
            *out = uint8_t(value);
            return true;
        };
        if (n >= 4 && EqualNoCase(p, 4, "opos")) {
            *type = VSREG_POS;
            *index = 0;
            i = 4;
        } else if (n >= 4 && EqualNoCase(p, 4, "ofog")) {
            *type = VSREG_FOG;
            *index = 0;
            i = 4;
        } else if (n >= 2 && EqualNoCase(p, 2, "od")) {
            *type = VSREG_COLOUR;
            i = 2;
            if (!number(2, index))
                return Fail("bad colour output", p, n);
        } else if (n >= 2 && EqualNoCase(p, 2, "ot")) {
            *type = VSREG_TEXCOORD;
            i = 2;
            if (!number(8, index))
                return Fail("bad texture output", p, n);
        } else if (n >= 1 && (p[0] == 'r' || p[0] == 'R')) {
            *type = VSREG_TEMP;
            i = 1;
            if (!number(VS_TEMPS, index))
                return Fail("bad temporary register", p, n);
        } else if (n >= 1 && (p[0] == 'v' || p[0] == 'V')) {
            *type = VSREG_INPUT;
            i = 1;
            if (!number(VS_INPUTS, index))
                return Fail("bad input register", p, n);
        } else if (n >= 1 && (p[0] == 'c' || p[0] == 'C')) {
            *type = VSREG_CONST;
            i = 1;
            if (!number(int(GFX_VS_CONSTANTS), index))
                return Fail("bad constant register", p, n);
        } else {
            return Fail("unknown register", p, n);
        }
        *used = i;
        return true;
    }

    bool Dest(Operand o, VsDest* d)
    {
        size_t used = 0;
        if (!Register(o.p, o.n, &d->type, &d->index, &used))
            return false;
        if (d->type == VSREG_INPUT || d->type == VSREG_CONST)
            return Fail("cannot write", o.p, o.n);
        // Without a suffix all four components are written.
        d->mask = 0xF;
        if (used < o.n) {
            if (o.p[used] != '.' || used + 1 == o.n)
                return Fail("bad write mask", o.p, o.n);
            d->mask = 0;
            int last = -1;
            for (size_t i = used + 1; i < o.n; i++) {
                int c = ComponentOf(o.p[i]);
                // Components must come in rising order without repeats, so ".xz" gives mask 1 + 4
                // = 5, while ".zx" and ".xx" are refused.
                if (c < 0 || c <= last)
                    return Fail("bad write mask", o.p, o.n);
                d->mask |= uint8_t(1 << c);
                last = c;
            }
        }
        return true;
    }

    bool Source(Operand o, VsSource* s)
    {
        s->negate = false;
        // The sign may be followed by blanks, so the rest is trimmed again before the register
        // name is read.
        if (o.n > 0 && o.p[0] == '-') {
            s->negate = true;
            o.p++;
            o.n--;
            Trim(&o.p, &o.n);
        }
        size_t used = 0;
        if (!Register(o.p, o.n, &s->type, &s->index, &used))
            return false;
        if (s->type != VSREG_TEMP && s->type != VSREG_INPUT && s->type != VSREG_CONST)
            return Fail("cannot read", o.p, o.n);
        for (int i = 0; i < 4; i++)
            s->swizzle[i] = uint8_t(i);
        if (used < o.n) {
            size_t count = o.n - used - 1;
            if (o.p[used] != '.' || count == 0 || count > 4)
                return Fail("bad swizzle", o.p, o.n);
            // A short swizzle repeats its last letter: ".xy" becomes x, y, y, y (0, 1, 1, 1) and
            // ".w" becomes 3, 3, 3, 3.
            for (size_t i = 0; i < 4; i++) {
                int c = ComponentOf(o.p[used + 1 + (i < count ? i : count - 1)]);
                if (c < 0)
                    return Fail("bad swizzle", o.p, o.n);
                s->swizzle[i] = uint8_t(c);
            }
            replicate_ = count == 1;
        } else {
            replicate_ = false;
        }
        return true;
    }

    // Components of source i that the instruction reads (bit mask).
    static uint8_t ReadMask(const VsInstruction& ins, int i)
    {
        const VsSource& s = ins.src[i];
        uint8_t m = 0;
        switch (ins.op) {
        // The dot products read a fixed set of components whatever the write mask is: three for
        // dp3, four for dp4 and for each row of m4x4.
        case VSOP_DP3:
            for (int c = 0; c < 3; c++)
                m |= uint8_t(1 << s.swizzle[c]);
            return m;
        case VSOP_DP4:
        case VSOP_M4X4:
            for (int c = 0; c < 4; c++)
                m |= uint8_t(1 << s.swizzle[c]);
            return m;
        case VSOP_RSQ: return uint8_t(1 << s.swizzle[0]);
        // The other instructions work component by component, so only the swizzle entries under
        // the write mask count. "mov r0.x, r1.wzyx" reads just r1.w, giving mask 8.
        default:
            for (int c = 0; c < 4; c++)
                if (ins.dst.mask & (1 << c))
                    m |= uint8_t(1 << s.swizzle[c]);
            return m;
        }
    }

    // Enforces the rules that span operands or earlier instructions, and updates the program's
    // masks on the way. Sources are checked before the destination is marked as written, so an
    // instruction cannot satisfy its own read of a temporary.
    bool Check(const VsInstruction& ins)
    {
        int constReg = -1, inputReg = -1;
        for (int i = 0; i < ins.sourceCount; i++) {
            const VsSource& s = ins.src[i];
            bool matrix = ins.op == VSOP_M4X4 && i == 1;
            if (s.type == VSREG_CONST) {
                // Naming the same constant twice is allowed; two different ones in one instruction
                // are not. The input registers below follow the same rule.
                if (constReg >= 0 && constReg != s.index)
                    return Fail("more than one constant register read");
                constReg = s.index;
                // The matrix takes four registers in a row starting at the one named. With 96
                // constants, c92 is the last valid start, as 92 + 3 = 95.
                if (matrix && s.index + 3 >= int(GFX_VS_CONSTANTS))
                    return Fail("matrix runs past the constant file");
            } else if (matrix) {
                return Fail("m4x4 needs a constant matrix");
            }
            if (s.type == VSREG_INPUT) {
                if (inputReg >= 0 && inputReg != s.index)
                    return Fail("more than one input register read");
                inputReg = s.index;
                prog_->inputsRead |= uint16_t(1 << s.index);
            }
            if (s.type == VSREG_TEMP) {
                uint8_t need = ReadMask(ins, i);
                // Tracked per component: after "mov r0.xy, v0", reading r0.y passes and reading
                // r0.z fails.
                if ((written_[s.index] & need) != need) {
                    char reg[8];
                    std::snprintf(reg, sizeof reg, "r%d", s.index);
                    return Fail("read of unwritten temporary", reg, std::strlen(reg));
                }
            }
        }
        // rsq has one source, so replicate_ still describes it.
        if (ins.op == VSOP_RSQ && !replicate_)
            return Fail("rsq needs a replicate swizzle");
        // Output bits: 1 for position, 2 for fog, 4 and 8 for the two colours, and 16 upwards for
        // the eight texture coordinates, so oT7 is 16 << 7 = 2048. TranslateVertexShader tests the
        // fog bit, so the layouts must agree.
        switch (ins.dst.type) {
        case VSREG_TEMP: written_[ins.dst.index] |= ins.dst.mask; break;
        case VSREG_POS: prog_->outputsWritten |= 1; break;
        case VSREG_FOG: prog_->outputsWritten |= 2; break;
        case VSREG_COLOUR: prog_->outputsWritten |= uint16_t(4 << ins.dst.index); break;
        case VSREG_TEXCOORD: prog_->outputsWritten |= uint16_t(16 << ins.dst.index); break;
        default: break;
        }
        return true;
    }

    VsProgram* prog_;
    std::string* message_;
    int line_ = 0;
    // One component mask per temporary, with bit 0 for x, covering the instructions accepted so
    // far.
    uint8_t written_[VS_TEMPS];
    bool replicate_ = false;  // the last source parsed had a one-component swizzle
};

const char SWZ[] = "xyzw";

// Writes a source as GLSL with its full swizzle, and with brackets when negated so that it can
// stand inside a larger expression. rowOffset affects constants only and steps through the rows of
// a matrix.
std::string SourceText(const VsSource& s, int rowOffset = 0)
{
    std::string t;
    char buf[32];
    switch (s.type) {
    case VSREG_TEMP: std::snprintf(buf, sizeof buf, "r%d", s.index); break;
    case VSREG_INPUT: std::snprintf(buf, sizeof buf, "v%d", s.index); break;
    default: std::snprintf(buf, sizeof buf, "c[%d]", s.index + rowOffset); break;
    }
    t = buf;
    t += '.';
    for (int i = 0; i < 4; i++)
        t += SWZ[s.swizzle[i]];
    if (s.negate)
        t = "(-" + t + ")";
    return t;
}

std::string DestName(const VsDest& d)
{
    char buf[16];
    switch (d.type) {
    case VSREG_TEMP: std::snprintf(buf, sizeof buf, "r%d", d.index); break;
    case VSREG_POS: return "oPos";
    case VSREG_FOG: return "oFog";
    case VSREG_COLOUR: std::snprintf(buf, sizeof buf, "oD%d", d.index); break;
    default: std::snprintf(buf, sizeof buf, "oT%d", d.index); break;
    }
    return buf;
}

}  // namespace

// The text needs no terminator, since length bounds it. message may be null; otherwise it is
// emptied first, so it stays empty on success.
bool AssembleVertexShader(const char* text, size_t length, VsProgram* program, std::string* message)
{
    if (message)
        message->clear();
    if (!text || !program) {
        if (message)
            *message = "no program text";
        return false;
    }
    Assembler a(program, message);
    return a.Run(text, length);
}

// Builds the whole shader as text: declarations, local variables standing for the registers, one
// assignment per instruction, then the copy to the real outputs.
std::string TranslateVertexShader(const VsProgram& program, const VsDeclaration& decl)
{
    std::string g;
    g.reserve(4096);
    g += "#version 330 core\n";
    g += "layout(std140) uniform VsConstants { vec4 c[96]; };\n";
    uint16_t declared = 0;
    for (int i = 0; i < decl.count && i < 16; i++)
        declared |= uint16_t(1 << decl.elements[i].reg);
    char buf[160];
    for (int v = 0; v < VS_INPUTS; v++) {
        if (!(program.inputsRead & (1 << v)))
            continue;
        // The attribute location equals the register number. An input the program reads but the
        // declaration does not supply becomes a constant (0, 0, 0, 1), so the shader still
        // compiles.
        if (declared & (1 << v))
            std::snprintf(buf, sizeof buf, "layout(location = %d) in vec4 v%d;\n", v, v);
        else
            std::snprintf(buf, sizeof buf, "const vec4 v%d = vec4(0.0, 0.0, 0.0, 1.0);\n", v);
        g += buf;
    }
    g += "out vec4 zD0;\nout vec4 zD1;\nout vec4 zT0;\nout vec4 zT1;\nout float zFog;\n";
    // Zero gives the largest float instead of a division by zero, and a negative argument is taken
    // by its absolute value.
    g += "float zRsq(float x) { return x == 0.0 ? 3.402823e38 : inversesqrt(abs(x)); }\n";
    g += "void main() {\n";
    for (int r = 0; r < VS_TEMPS; r++) {
        std::snprintf(buf, sizeof buf, "  vec4 r%d = vec4(0.0);\n", r);
        g += buf;
    }
    g += "  vec4 oPos = vec4(0.0, 0.0, 0.0, 1.0);\n  vec4 oFog = vec4(1.0);\n";
    g += "  vec4 oD0 = vec4(0.0, 0.0, 0.0, 1.0);\n  vec4 oD1 = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // All eight exist as locals because the assembler accepts writes to any of them, though only
    // the first two are passed on at the end.
    for (int t = 0; t < 8; t++) {
        std::snprintf(buf, sizeof buf, "  vec4 oT%d = vec4(0.0, 0.0, 0.0, 1.0);\n", t);
        g += buf;
    }
    for (int i = 0; i < program.count; i++) {
        const VsInstruction& ins = program.code[i];
        std::string a = ins.sourceCount > 0 ? SourceText(ins.src[0]) : "";
        std::string b = ins.sourceCount > 1 ? SourceText(ins.src[1]) : "";
        std::string c = ins.sourceCount > 2 ? SourceText(ins.src[2]) : "";
        std::string e;
        switch (ins.op) {
        case VSOP_MOV: e = a; break;
        case VSOP_ADD: e = a + " + " + b; break;
        case VSOP_SUB: e = a + " - " + b; break;
        case VSOP_MUL: e = a + " * " + b; break;
        case VSOP_MAD: e = a + " * " + b + " + " + c; break;
        case VSOP_DP3: e = "vec4(dot(" + a + ".xyz, " + b + ".xyz))"; break;
        case VSOP_DP4: e = "vec4(dot(" + a + ", " + b + "))"; break;
        case VSOP_MAX: e = "max(" + a + ", " + b + ")"; break;
        case VSOP_MIN: e = "min(" + a + ", " + b + ")"; break;
        case VSOP_RSQ: e = "vec4(zRsq(" + a + ".x))"; break;
        // Each row becomes one dot product: "m4x4 oPos, v0, c4" uses c[4] to c[7] for x, y, z and
        // w. All four are evaluated before the assignment, so the destination may also be the
        // source.
        case VSOP_M4X4:
            e = "vec4(dot(" + a + ", " + SourceText(ins.src[1], 0) + "), dot(" + a + ", " +
                SourceText(ins.src[1], 1) + "), dot(" + a + ", " + SourceText(ins.src[1], 2) +
                "), dot(" + a + ", " + SourceText(ins.src[1], 3) + "))";
            break;
        default: break;
        }
        std::string mask;
        for (int k = 0; k < 4; k++)
            if (ins.dst.mask & (1 << k))
                mask += SWZ[k];
        // The expression is a vec4 with its swizzles already applied, and the mask on both sides
        // picks matching components: "mov r0.xz, c4.wzyx" becomes "r0.xz = (c[4].wzyx).xz", which
        // puts w in x and y in z.
        g += "  " + DestName(ins.dst) + "." + mask + " = (" + e + ")." + mask + ";\n";
    }
    g += "  zD0 = clamp(oD0, 0.0, 1.0);\n  zD1 = clamp(oD1, 0.0, 1.0);\n";
    g += "  zT0 = oT0;\n  zT1 = oT1;\n";
    // Only the x component of the fog register is passed on; a program that never writes fog gets
    // 1.0.
    g += (program.outputsWritten & 2) ? "  zFog = oFog.x;\n" : "  zFog = 1.0;\n";
    // Flips y and remaps depth from the range 0 to w onto OpenGL's -w to w. With w = 2, z = 0
    // gives -2, z = 1 gives 0 and z = 2 gives 2.
    g += "  gl_Position = vec4(oPos.x, -oPos.y, 2.0 * oPos.z - oPos.w, oPos.w);\n";
    g += "}\n";
    return g;
}
