@ Instruction list for the A32 core table: every row with the variant bits it
@ chooses by. Assembled by build.sh; the word/mnemonic table it writes is what
@ the tests read.
	.syntax unified
	.arm
	.arch armv8-a
	.arch_extension sec
	.arch_extension virt
	.arch_extension mp
	.arch_extension idiv
	.arch_extension crc
	.text
start:
	mov r0, r0
	udf #4660
	bx lr
	bxne r3
	mul r4, r1, r2
	muls r4, r1, r2
	mulne r4, r1, r2
	mla r5, r1, r2, r0
	mlas r5, r1, r2, r0
	.inst 0xe1010092	@ swp r0, r2, [r1]
	.inst 0xe1410092	@ swpb
	.inst 0xf1000090	@ condition 1111 on the swp pattern
	umull r1, r2, r3, r4
	smull r1, r2, r3, r4
	umullseq r1, r2, r3, r4
	umlal r1, r2, r3, r4
	smlals r1, r2, r3, r4
	sevl
	hlt #5
	stlex r0, r1, [r2]
	ldaex r0, [r1]
	stlexd r0, r2, r3, [r4]
	ldaexd r2, r3, [r4]
	stlexb r0, r1, [r2]
	ldaexb r0, [r1]
	stlexh r0, r1, [r2]
	ldaexh r0, [r1]
	stl r0, [r1]
	lda r0, [r1]
	stlb r0, [r1]
	ldab r0, [r1]
	stlh r0, [r1]
	ldah r0, [r1]
	crc32b r0, r1, r2
	crc32h r0, r1, r2
	crc32w r0, r1, r2
	crc32cb r0, r1, r2
	crc32ch r0, r1, r2
	crc32cw r0, r1, r2
	.inst 0xf1100200	@ setpan #1
	eret
	hvc #1
	sdiv r0, r1, r2
	udiv r0, r1, r2
	pldw [r1, #4]
	pli [r1, #4]
	pli [r1, #-4]
	dbg #3
	dmb ishld
	dsb ishld
	dmb ish
	dsb sy
	isb sy
	nop
	bfc r0, #8, #16
	bfi r0, r1, #8, #4
	mls r0, r1, r2, r3
	strht r0, [r1], #1
	.inst 0xe0700090	@ undefined multiply space
	ldrsht r0, [r1], #1
	ldrht r0, [r1], #1
	ldrsbt r0, [r1], #1
	movw r0, #0x1234
	movt r0, #0x1234
	rbit r0, r1
	ubfx r0, r1, #4, #8
	sbfx r0, r1, #4, #8
	smc #1
	clrex
	ldrexb r0, [r1]
	ldrexd r0, r1, [r2]
	ldrexh r0, [r1]
	strexb r0, r1, [r2]
	strexd r0, r2, r3, [r4]
	strexh r0, r1, [r2]
	yield
	wfe
	wfi
	sev
	.inst 0xe320f006	@ hint 6
	cpsie if
	cpsie if, #19
	cpsid a
	cpsid aif, #19
	cps #19
	pkhbt r0, r1, r2
	pkhbt r0, r1, r2, lsl #4
	pkhtb r0, r1, r2, asr #32
	pkhtb r0, r1, r2, asr #8
	ldrex r0, [r1]
	.irp op, qadd16, qadd8, qasx, qsub16, qsub8, qsax, sadd16, sadd8, sasx, shadd16, shadd8, shasx, shsub16, shsub8, shsax, ssub16, ssub8, ssax, uadd16, uadd8, uasx, uhadd16, uhadd8, uhasx, uhsub16, uhsub8, uhsax, uqadd16, uqadd8, uqasx, uqsub16, uqsub8, uqsax, usub16, usub8, usax
	\op r0, r1, r2
	.endr
	rev r0, r1
	rev16 r0, r1
	revsh r0, r1
	rfeia sp!
	rfedb r0
	.irp op, sxth, sxtb16, sxtb, uxth, uxtb16, uxtb
	\op r0, r1
	\op r0, r1, ror #8
	\op r0, r1, ror #16
	\op r0, r1, ror #24
	.endr
	.irp op, sxtah, sxtab16, sxtab, uxtah, uxtab16, uxtab
	\op r0, r2, r1
	\op r0, r2, r1, ror #8
	\op r0, r2, r1, ror #16
	\op r0, r2, r1, ror #24
	.endr
	sel r0, r1, r2
	setend be
	setend le
	smuad r0, r1, r2
	smuadx r0, r1, r2
	smusd r0, r1, r2
	smlad r0, r1, r2, r3
	smlald r0, r1, r2, r3
	smlsd r0, r1, r2, r3
	smlsldx r0, r1, r2, r3
	smmul r0, r1, r2
	smmulr r0, r1, r2
	smmla r0, r1, r2, r3
	smmls r0, r1, r2, r3
	srsdb sp!, #19
	srsia sp, #19
	ssat r0, #8, r1
	ssat r0, #8, r1, lsl #4
	ssat r0, #8, r1, asr #4
	ssat16 r0, #8, r1
	strex r0, r1, [r2]
	umaal r0, r1, r2, r3
	usad8 r0, r1, r2
	usada8 r0, r1, r2, r3
	usat r0, #8, r1
	usat r0, #8, r1, lsl #4
	usat r0, #8, r1, asr #4
	usat16 r0, #8, r1
	bxj r0
	bkpt #0x1234
	blx start
	blx r3
	clz r0, r1
	ldrd r0, r1, [r2]
	ldrd r0, r1, [r2, #-8]!
	strd r0, r1, [r2]
	strd r0, r1, [r2], #8
	pld [r1, #4]
	pld [r1, -r2]
	.irp op, smlabb, smlatb, smlabt, smlatt, smlawb, smlawt
	\op r0, r1, r2, r3
	.endr
	.irp op, smlalbb, smlaltb, smlalbt, smlaltt
	\op r0, r1, r2, r3
	.endr
	.irp op, smulbb, smultb, smulbt, smultt, smulwb, smulwt
	\op r0, r1, r2
	.endr
	qadd r0, r1, r2
	qdadd r0, r1, r2
	qsub r0, r1, r2
	qdsub r0, r1, r2
	push {r0}
	strb r0, [r1, #1]
	strbt r0, [r1], #1
	str r0, [r1, #4]
	str r0, [r1], #-4
	strt r0, [r1], #4
	strb r0, [r1, r2]
	str r0, [r1, r2]
	strb r0, [r1, r2, lsl #2]
	str r0, [r1, -r2, asr #2]!
	strh r0, [r1, #2]
	strh r0, [r1, r2]
	.inst 0xe0500090	@ halfword space, immediate form with bit 5 and 6 clear
	ldrh r0, [r1, #2]
	ldrsb r0, [r1, #-1]!
	ldrsh r0, [pc, #4]
	.inst 0xe1100090	@ halfword space, register form with bit 5 and 6 clear
	ldrh r0, [r1, r2]
	ldrsb r0, [r1], -r2
	.irp op, and, eor, sub, rsb, add, adc, sbc, rsc
	\op r0, r1, #1
	\op\()s r0, r1, r2, lsl #1
	\op\()ne r0, r1, r2, lsl r3
	.endr
	msr LR_fiq, r1
	msr CPSR_fc, r0
	msr SPSR_f, #0xf0000000
	mrs r0, APSR
	mrs r0, SPSR
	mrs r0, R8_usr
	tst r1, #1
	tst r1, r2
	tst r1, r2, lsl r3
	teq r1, #1
	teq r1, r2
	teq r1, r2, lsl r3
	cmp r1, #1
	cmp r1, r2
	cmp r1, r2, lsl r3
	cmn r1, #1
	cmn r1, r2
	cmn r1, r2, lsl r3
	orr r0, r1, #1
	orrs r0, r1, r2
	orr r0, r1, r2, lsl r3
	mov r0, #1
	movs r0, #0xff000000
	mov r0, r1
	lsl r0, r1, #2
	lsl r0, r1, r2
	lsr r0, r1, #32
	asrs r0, r1, #3
	rrx r0, r1
	ror r0, r1, #4
	bic r0, r1, #1
	bic r0, r1, r2
	bic r0, r1, r2, lsl r3
	mvn r0, #1
	mvns r0, r1
	mvn r0, r1, lsl r2
	.inst 0xe6000010	@ media space undefined
	pop {r0}
	ldrb r0, [r1]
	ldrbt r0, [r1], #1
	ldrt r0, [r1]
	ldr r0, [r1]
	ldr r0, [r1, r2, lsl #2]
	ldr r0, [pc, #8]
	.irp bit, 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000
	.inst 0xe92d0000 | \bit
	.endr
	push {r4, lr}
	stm r3, {r0, r1}
	stmia r3!, {r0}
	stmdb r3, {r0, r1}
	stmib r3!, {r0, r1}
	.irp bit, 0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020, 0x0040, 0x0080, 0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x2000, 0x4000, 0x8000
	.inst 0xe8bd0000 | \bit
	.endr
	pop {r4, lr}
	ldm r3, {r0, r1}
	ldmdb r3!, {r0, r1}
	ldmda r3, {r0, r1}
	b start
	bl start
	bleq start
	svc #0x12
	.inst 0xe3200000	@ hint space outside the hints
	.inst 0xe3200010	@ no row but the last one takes it
	.inst 0xe7f000f0	@ udf #0
	.inst 0xf0000000	@ condition 1111 on a data-processing pattern
