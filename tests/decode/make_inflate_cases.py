#!/usr/bin/env python3
# Prints the hex rows of Inflate_test.cpp: valid streams from Python's zlib
# (raw deflate), and streams crafted bit by bit with the small deflate
# writer below: damaged ones, and valid ones that zlib does not make.
import zlib, heapq

LBASE=[3,4,5,6,7,8,9,10,11,13,15,17,19,23,27,31,35,43,51,59,67,83,99,115,131,163,195,227,258]
LEXT=[0]*8+[1]*4+[2]*4+[3]*4+[4]*4+[5]*4+[0]
DBASE=[1,2,3,4,5,7,9,13,17,25,33,49,65,97,129,193,257,385,513,769,1025,1537,2049,3073,4097,6145,8193,12289,16385,24577]
DEXT=[0,0,0,0]+[i//2-1 for i in range(4,30)]
PREORDER=[16,17,18,0,8,7,9,6,10,5,11,4,12,3,13,2,14,1,15]

class BW:
    def __init__(s): s.b=[]
    def put(s,v,n):
        for i in range(n): s.b.append((v>>i)&1)
    def code(s,c,n):
        for i in reversed(range(n)): s.b.append((c>>i)&1)
    def align(s):
        while len(s.b)%8: s.b.append(0)
    def data(s):
        b=s.b+[0]*(-len(s.b)%8)
        return bytes(sum(b[i+j]<<j for j in range(8)) for i in range(0,len(b),8))

def canon(lens):
    mx=max(lens+[0]); cnt=[0]*(mx+2)
    for l in lens:
        if l: cnt[l]+=1
    nxt=[0]*(mx+2); c=0
    for l in range(1,mx+1):
        c=(c+cnt[l-1])<<1 if l>1 else 0
        nxt[l]=c
    codes=[]
    for l in lens:
        if l: codes.append(nxt[l]); nxt[l]+=1
        else: codes.append(None)
    return codes

def hlens(used, n):
    # Equal weights: a balanced tree over the used symbols.
    used=sorted(set(used))
    if len(used)==1: L=[0]*n; L[used[0]]=1; return L
    h=[(1,i,[s]) for i,s in enumerate(used)]; heapq.heapify(h); depth={s:0 for s in used}; k=len(used)
    while len(h)>1:
        a=heapq.heappop(h); b=heapq.heappop(h)
        for s in a[2]+b[2]: depth[s]+=1
        k+=1; heapq.heappush(h,(a[0]+b[0],k,a[2]+b[2]))
    L=[0]*n
    for s in used: L[s]=depth[s]
    return L

def lcode(length):
    for i in reversed(range(29)):
        if LBASE[i]<=length and (length-LBASE[i])<(1<<LEXT[i]): return 257+i, length-LBASE[i], LEXT[i]
def dcode(d):
    for i in reversed(range(30)):
        if DBASE[i]<=d: return i, d-DBASE[i], DEXT[i]

def to_syms(items):
    """items: str literal text, ('m',len,dist), ('L',sym) raw litlen, ('D',len,dsym,extra) raw dist."""
    out=[]
    for it in items:
        if isinstance(it,(bytes,str)):
            for ch in (it.encode() if isinstance(it,str) else it): out.append(('lit',ch))
        else: out.append(it)
    return out

def fixed_block(bw, final, items, eob=True):
    bw.put(final,1); bw.put(1,2)
    def lit(sym):
        if sym<144: bw.code(0x30+sym,8)
        elif sym<256: bw.code(0x190+sym-144,9)
        elif sym<280: bw.code(sym-256,7)
        else: bw.code(0xC0+sym-280,8)
    for it in to_syms(items)+([('L',256)] if eob else []):
        if it[0]=='lit': lit(it[1])
        elif it[0]=='L': lit(it[1])
        elif it[0]=='m':
            c,e,n=lcode(it[1]); lit(c); bw.put(e,n)
            c,e,n=dcode(it[2]); bw.code(c,5); bw.put(e,n)
        elif it[0]=='D':
            c,e,n=lcode(it[1]); lit(c); bw.put(e,n); bw.code(it[2],5); bw.put(it[3],DEXT[it[2]] if it[2]<30 else 0)

def dynamic_block(bw, final, items, litlens=None, distlens=None, prelens=None, rle=None,
                  nlit=None, ndist=None, npre=None, eob=True):
    syms=to_syms(items)
    lused=[256] if eob else []; dused=[]
    for it in syms:
        if it[0]=='lit': lused.append(it[1])
        elif it[0]=='L': lused.append(it[1])
        elif it[0]=='m': lused.append(lcode(it[1])[0]); dused.append(dcode(it[2])[0])
        elif it[0]=='D': lused.append(lcode(it[1])[0]); dused.append(it[2])
    if litlens is None: litlens=hlens(lused,286)
    if distlens is None: distlens=hlens(dused or [0],30)
    nlit=nlit or max(257, max(i for i,l in enumerate(litlens) if l)+1) if nlit is None else nlit
    ndist=ndist if ndist is not None else max(1, max([i for i,l in enumerate(distlens) if l]+[0])+1)
    all_lens=litlens[:nlit]+[0]*(nlit-len(litlens[:nlit]))+distlens[:ndist]+[0]*(ndist-len(distlens[:ndist]))
    if rle is None: rle=[(l,0) for l in all_lens]
    if prelens is None: prelens=hlens([s for s,_ in rle],19)
    if npre is None:
        npre=19
        while npre>4 and prelens[PREORDER[npre-1]]==0: npre-=1
    bw.put(final,1); bw.put(2,2); bw.put(nlit-257,5); bw.put(ndist-1,5); bw.put(npre-4,4)
    for i in range(npre): bw.put(prelens[PREORDER[i]],3)
    pc=canon(prelens)
    for s,e in rle:
        bw.code(pc[s],prelens[s])
        if s==16: bw.put(e,2)
        elif s==17: bw.put(e,3)
        elif s==18: bw.put(e,7)
    lc=canon(litlens); dc=canon(distlens)
    for it in syms+([('L',256)] if eob else []):
        if it[0] in ('lit','L'): bw.code(lc[it[1]],litlens[it[1]])
        elif it[0]=='m':
            c,e,n=lcode(it[1]); bw.code(lc[c],litlens[c]); bw.put(e,n)
            c,e,n=dcode(it[2]); bw.code(dc[c],distlens[c]); bw.put(e,n)
        elif it[0]=='D':
            c,e,n=lcode(it[1]); bw.code(lc[c],litlens[c]); bw.put(e,n); bw.code(dc[it[2]],distlens[it[2]]); bw.put(it[3],DEXT[it[2]] if it[2]<30 else 0)

def stored_block(bw, final, data, nlen=None):
    bw.put(final,1); bw.put(0,2); bw.align()
    n=len(data); bw.put(n,16); bw.put(nlen if nlen is not None else n^0xFFFF,16)
    for ch in data: bw.put(ch,8)

def stream(*blocks):
    bw=BW()
    for f in blocks: f(bw)
    return bw.data()

def hx(b): return ' '.join('%02x'%x for x in b)
def zcomp(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, zdict=None):
    c=zlib.compressobj(level,zlib.DEFLATED,-15,9,strategy,**({'zdict':zdict} if zdict else {}))
    return c.compress(data)+c.flush()
def zok(b):
    try: return zlib.decompressobj(-15).decompress(b)
    except Exception as e: return 'zlib: '+str(e)

# ---- the cases ----
import zlib
ok=[]; bad=[]
def V(name,b,expect=None):
    z=zok(b)
    if expect is None: expect=z
    assert isinstance(expect,bytes)
    if isinstance(z,bytes): assert z==expect,(name,z,expect)
    else: print('//', name, 'zlib refuses:', z)
    ok.append((name,b,len(expect),zlib.crc32(expect)))
def B(name,b,res,mid,detail):
    bad.append((name,b,res,mid,detail))

text=b"Vorendo keeps a description for any file or folder. " * 3 + b"The quick brown fox jumps over the lazy dog."
V("stored", stream(lambda w: stored_block(w,1,b"hello")))
V("stored empty", stream(lambda w: stored_block(w,1,b"")))
V("fixed empty", stream(lambda w: fixed_block(w,1,[])))
V("fixed by zlib", zcomp(b"hello, hello, hello world", 6, zlib.Z_FIXED))
d=zcomp(text,9); assert (d[0]>>1)&3==2
V("dynamic by zlib", d)
V("huffman only by zlib", zcomp(b"abracadabra abracadabra", 6, zlib.Z_HUFFMAN_ONLY))
V("run of one byte", zcomp(b"a"*1000, 9))
V("stored then fixed", stream(lambda w: stored_block(w,0,b"abc"), lambda w: fixed_block(w,1,["d",('m',6,4)])), b"abcdabcdab")
V("fixed then dynamic", stream(lambda w: fixed_block(w,0,["xyz"]), lambda w: dynamic_block(w,1,[('m',9,3),"!"])), b"xyzxyzxyzxyz!")
V("all literal bytes", zcomp(bytes(range(256))*2, 9))
V("length 258 distance 1", stream(lambda w: fixed_block(w,1,["q",('m',258,1),('m',258,259)])), b"q"*(1+258+258))
V("single 1-bit distance code", stream(lambda w: dynamic_block(w,1,["ab",("m",5,2)],distlens=[0,1]+[0]*28)), b"abababa")
V("no distance codes, literals only", stream(lambda w: dynamic_block(w,1,["literal"],distlens=[0]*30,ndist=1)), b"literal")
# 16 at the very start repeats the length 0 (as if a zero came before).
litl=[0]*3+[8]*252+[7,7]
rle=[(16,0)]+[(8,0)]*252+[(7,0)]*2+[(1,0)]
V("repeat code first repeats zero", stream(lambda w: dynamic_block(w,1,["Z"],litlens=litl+[0]*29,distlens=[1]+[0]*29,nlit=257,ndist=1,rle=rle)), b"Z")

B("empty input", b"", "Truncated", 25109, "input ends before a block header")
B("block type 3", bytes([0x07]), "BadBlock", 25109, "block type 3")
B("stored NLEN mismatch", stream(lambda w: stored_block(w,1,b"hello",nlen=0xfafe)), "BadBlock", 25109, "stored length check")
B("stored data cut", stream(lambda w: stored_block(w,1,b"hello"))[:-2], "Truncated", 25109, "input ends in a stored block")
B("stored header cut", stream(lambda w: stored_block(w,1,b"hello"))[:3], "Truncated", 25109, "input ends in a stored block header")
B("no final block", stream(lambda w: stored_block(w,0,b"hi")), "Truncated", 25109, "input ends before a block header")
B("fixed without end of block", stream(lambda w: fixed_block(w,1,["abc"],eob=False)), "Truncated", 25109, "input ends in a block")
B("fixed distance too far back", stream(lambda w: fixed_block(w,1,["a",('m',3,2)])), "BadBlock", 25109, "distance too far back")
B("fixed distance code 30", stream(lambda w: fixed_block(w,1,["abcd",('D',3,30,0)])), "BadBlock", 25109, "invalid distance code")
B("fixed distance code 31", stream(lambda w: fixed_block(w,1,["abcd",('D',3,31,0)])), "BadBlock", 25109, "invalid distance code")
B("fixed length code 286", stream(lambda w: fixed_block(w,1,["a",('L',286)])), "BadBlock", 25109, "invalid literal/length code")
B("fixed length code 287", stream(lambda w: fixed_block(w,1,["a",('L',287)])), "BadBlock", 25109, "invalid literal/length code")
B("code-length code over-subscribed", stream(lambda w: dynamic_block(w,1,["a"],prelens=[1]*19)), "IncompleteCodeSet", 25116, "code-length code set")
pl=[0]*19; pl[8]=2; pl[0]=2
B("code-length code incomplete", stream(lambda w: dynamic_block(w,1,["a"],prelens=pl,rle=[])), "IncompleteCodeSet", 25116, "code-length code set")
ll=[0]*286; ll[ord('a')]=1; ll[256]=2
B("literal/length code incomplete", stream(lambda w: dynamic_block(w,1,["a"],litlens=ll)), "IncompleteCodeSet", 25116, "literal/length code set")
ll=[0]*286; ll[ord('a')]=1; ll[256]=1; ll[ord('b')]=1
B("literal/length code over-subscribed", stream(lambda w: dynamic_block(w,1,["a"],litlens=ll)), "IncompleteCodeSet", 25116, "literal/length code set")
B("distance code incomplete", stream(lambda w: dynamic_block(w,1,["ab",('m',3,2)],distlens=[2,2,2]+[0]*27)), "IncompleteCodeSet", 25116, "distance code set")
# A zero run of 138 starting 100 lengths before the end.
base=[(8,0)]*(257+1-100)
B("repeat past the lengths", stream(lambda w: dynamic_block(w,1,["a"],litlens=[8]*257,distlens=[1],nlit=257,ndist=1,rle=base+[(18,127)])), "IncompleteCodeSet", 25116, "repeat past the lengths")
B("dynamic distance too far back", stream(lambda w: dynamic_block(w,1,["ab",('m',3,3)])), "IncompleteCodeSet", 25116, "distance too far back")
B("dynamic distance code 30", stream(lambda w: dynamic_block(w,1,["abcd",('D',3,30,0)],distlens=[2]*2+[0]*28+[2,2],ndist=32)), "IncompleteCodeSet", 25116, "invalid distance code")
B("dynamic length code 286", stream(lambda w: dynamic_block(w,1,["a",('L',286)],litlens=hlens([ord('a'),256,286],288),nlit=287)), "IncompleteCodeSet", 25116, "invalid literal/length code")
B("match without distance codes", stream(lambda w: dynamic_block(w,1,["ab",('D',3,0,0)],distlens=[0]*30,ndist=1)), "IncompleteCodeSet", 25116, "invalid distance code")
full=stream(lambda w: dynamic_block(w,1,[text.decode()]))
B("dynamic header cut", full[:6], "Truncated", 25116, "input ends in a code header")
B("dynamic code lengths cut", full[:12], "Truncated", 25116, "input ends in the code lengths")
B("dynamic data cut", full[:-3], "Truncated", 25116, "input ends in a block")

import textwrap
def row(name, hx, rest):
    if len(hx) <= 60: return '    {"%s", "%s", %s},' % (name, hx, rest)
    parts = textwrap.wrap(hx, 72)
    return ('    {"%s",\n' % name + '\n'.join('     "%s%s"' % (p, ' ' if k < len(parts)-1 else '')
            for k, p in enumerate(parts)) + ',\n     %s},' % rest)
print('// kValid')
for n,b,s,c in ok: print(row(n, hx(b), '%d, 0x%08X' % (s,c)))
print('// kDamaged')
for n,b,r,m,d in bad: print(row(n, hx(b), 'R::%s, %d, "%s"' % (r,m,d)))
a=b"The first block of a folder: " + bytes(range(40,120))*3
b2=b"The second block reaches back: " + bytes(range(40,120))*2 + a[:60]
s1=zcomp(a,9); s2=zcomp(b2,9,zdict=a)
print('// kFirstBlock', hx(s1)); print('// kSecondBlock', hx(s2))
print('// sizes and CRC-32', len(a), '0x%08X'%zlib.crc32(a), len(b2), '0x%08X'%zlib.crc32(b2))
