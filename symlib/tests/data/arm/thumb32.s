@ Thumb-32 forms of the A-profile, one or more per row of the 32-bit table.
	.syntax unified
	.thumb
	.text
	sevl.w
	dcps1
	dcps3
	stlb	r0, [r1]
	stlh	r0, [r1]
	stl	r0, [r1]
	stlexb	r0, r2, [r1]
	stlexh	r0, r2, [r1]
	stlex	r0, r2, [r1]
	stlexd	r0, r2, r3, [r1]
	ldab	r0, [r1]
	ldah	r0, [r1]
	lda	r0, [r1]
	ldaexb	r0, [r1]
	ldaexh	r0, [r1]
	ldaex	r0, [r1]
	ldaexd	r0, r2, [r1]
	crc32b	r0, r1, r2
	crc32h	r0, r1, r2
	crc32w	r0, r1, r2
	crc32cb	r0, r1, r2
	crc32ch	r0, r1, r2
	crc32cw	r0, r1, r2
	pli	[r1, #4]
	dbg	#5
	dmb	ish
	dmb	ishld
	dsb	ld
	dsb	ish
	dmb	sy
	dsb	sy
	isb	sy
	sdiv	r0, r1, r2
	udiv	r0, r1, r2
	pldw	[r1, #4]
	nop.w
	yield.w
	wfe.w
	wfi.w
	sev.w
	.inst.w	0xf3af8007
	udf.w	#300
	clrex
	cpsie.w	i
	cpsid.w	f
	cps	#19
	tbb	[r0, r1]
	tbh	[r0, r1, lsl #1]
	cpsie	i, #19
	cpsid	a, #19
	subs	pc, lr, #4
	ldrex	r0, [r1]
	ldrexb	r0, [r1]
	ldrexh	r0, [r1]
	srsdb	sp!, #19
	srsia	sp, #19
	rfedb	r0
	rfeia	r0!
	sxth.w	r0, r1
	uxth.w	r0, r1, ror #8
	sxtb16	r0, r1
	uxtb16	r0, r1, ror #16
	sxtb.w	r0, r1
	uxtb.w	r0, r1, ror #24
	strex	r0, r2, [r1]
	ldrexd	r0, r2, [r1]
	sadd8	r0, r1, r2
	qadd8	r0, r1, r2
	shadd8	r0, r1, r2
	uadd8	r0, r1, r2
	uqadd8	r0, r1, r2
	uhadd8	r0, r1, r2
	qadd	r0, r1, r2
	qdadd	r0, r1, r2
	qsub	r0, r1, r2
	qdsub	r0, r1, r2
	sadd16	r0, r1, r2
	qadd16	r0, r1, r2
	shadd16	r0, r1, r2
	uadd16	r0, r1, r2
	uqadd16	r0, r1, r2
	uhadd16	r0, r1, r2
	rev.w	r0, r1
	rev16.w	r0, r1
	rbit	r0, r1
	revsh.w	r0, r1
	sasx	r0, r1, r2
	qasx	r0, r1, r2
	shasx	r0, r1, r2
	uasx	r0, r1, r2
	uqasx	r0, r1, r2
	uhasx	r0, r1, r2
	sel	r0, r1, r2
	clz	r0, r1
	ssub8	r0, r1, r2
	qsub8	r0, r1, r2
	shsub8	r0, r1, r2
	usub8	r0, r1, r2
	uqsub8	r0, r1, r2
	uhsub8	r0, r1, r2
	ssub16	r0, r1, r2
	qsub16	r0, r1, r2
	shsub16	r0, r1, r2
	usub16	r0, r1, r2
	uqsub16	r0, r1, r2
	uhsub16	r0, r1, r2
	ssax	r0, r1, r2
	qsax	r0, r1, r2
	shsax	r0, r1, r2
	usax	r0, r1, r2
	uqsax	r0, r1, r2
	uhsax	r0, r1, r2
	mul.w	r8, r1, r2
	usad8	r0, r1, r2
	lsl.w	r8, r1, r2
	lsrs.w	r8, r1, r2
	asr.w	r8, r1, r2
	ror.w	r8, r1, r2
	strexb	r0, r2, [r1]
	strexh	r0, r2, [r1]
	ssat16	r0, #8, r1
	usat16	r0, #8, r1
	smuad	r0, r1, r2
	smuadx	r0, r1, r2
	smulwb	r0, r1, r2
	smulwt	r0, r1, r2
	smusd	r0, r1, r2
	smmul	r0, r1, r2
	smmulr	r0, r1, r2
	sxtah	r0, r1, r2
	uxtah	r0, r1, r2
	sxtab16	r0, r1, r2
	uxtab16	r0, r1, r2
	sxtab	r0, r1, r2, ror #8
	uxtab	r0, r1, r2
	smulbb	r0, r1, r2
	smultb	r0, r1, r2
	smulbt	r0, r1, r2
	bfc	r0, #4, #8
	tst.w	r8, r1
	teq	r8, r1, lsl #3
	cmn.w	r8, r1
	cmp.w	r8, r1, asr #2
	tst	r8, #1
	teq	r8, #0xff00
	cmn	r8, #1
	cmp.w	r8, #0x10001
	mov.w	r8, r1
	movs.w	r8, r1, lsl #3
	mov.w	r8, r1, lsr #32
	mvn.w	r8, r1
	strexd	r0, r2, r3, [r1]
	mla	r0, r1, r2, r3
	mls	r0, r1, r2, r3
	usada8	r0, r1, r2, r3
	smull	r0, r1, r2, r3
	umull	r0, r1, r2, r3
	smlal	r0, r1, r2, r3
	umlal	r0, r1, r2, r3
	umaal	r0, r1, r2, r3
	ldrex	r0, [r1, #8]
	mov.w	r8, #1
	movs.w	r8, #0x4000000
	mvn.w	r8, #1
	pld	[r1, #4]
	pld	[r1, #-4]
	pld	[r1, r2, lsl #2]
	smlad	r0, r1, r2, r3
	smlawb	r0, r1, r2, r3
	smlawt	r0, r1, r2, r3
	smlsdx	r0, r1, r2, r3
	smmla	r0, r1, r2, r3
	smmls	r0, r1, r2, r3
	smlald	r0, r1, r2, r3
	smlsld	r0, r1, r2, r3
	pkhbt	r0, r1, r2, lsl #3
	pkhtb	r0, r1, r2, asr #3
	sbfx	r0, r1, #3, #5
	ubfx	r0, r1, #3, #5
	strt	r0, [r1, #4]
	strbt	r0, [r1, #4]
	smlabb	r0, r1, r2, r3
	smlatt	r0, r1, r2, r3
	smlalbb	r0, r1, r2, r3
	smlaltb	r0, r1, r2, r3
	bfi	r0, r1, #4, #8
	ldrt	r0, [r1, #4]
	ldrsht	r0, [r1, #4]
	ssat	r0, #8, r1, lsl #3
	usat	r0, #8, r1, asr #3
	addw	r0, r1, #0x123
	movw	r0, #0x1234
	subw	r0, r1, #0x123
	movt	r0, #0x1234
	and.w	r8, r1, r2
	bic.w	r8, r1, r2, ror #4
	orr.w	r8, r1, r2
	orn	r8, r1, r2
	eors.w	r8, r1, r2
	add.w	r8, r1, r2, lsl #2
	adc.w	r8, r1, r2
	sbc.w	r8, r1, r2
	sub.w	r8, r1, r2
	rsb	r8, r1, r2
	strex	r0, r2, [r1, #8]
	and	r8, r1, #1
	bic	r8, r1, #1
	orr	r8, r1, #1
	orn	r8, r1, #1
	eor	r8, r1, #1
	add.w	r8, r1, #1
	adc	r8, r1, #1
	sbc	r8, r1, #1
	sub.w	r8, r1, #1
	rsb	r8, r1, #1
	stmia.w	r0!, {r1, r8}
	ldmia.w	r0!, {r1, r8}
	stmdb	r0!, {r1, r8}
	ldmdb	r0, {r1, r8}
	strd	r2, r3, [r1]
	ldrd	r2, r3, [r1]
	strd	r2, r3, [r1, #8]!
	ldrd	r2, r3, [r1, #-8]
	strd	r2, r3, [r1], #8
	ldrd	r2, r3, [r1], #-8
	str.w	r0, [r1, #4]
	strb.w	r0, [r1, #-4]
	strh.w	r0, [r1], #4
	ldr.w	r0, [r1, #4]
	ldrb.w	r0, [r1, #-4]!
	ldrh.w	r0, [r1], #-4
	ldrsb.w	r0, [r1, r2]
	ldrsh.w	r0, [r1, r2, lsl #1]
	ldr.w	r0, [pc, #-8]
	beq.w	3f
	bgt.w	3f
	b.w	3f
	bl	3f
	blx	3f
	.align	2
3:	nop
	.inst.w	0xf3c08000
	.inst.w	0xf7808000
	.inst.w	0xe8000000
