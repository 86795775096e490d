@ Thumb 16-bit forms, one or more per row of the 16-bit table.
	.syntax unified
	.thumb
	.text
	sevl
	hlt	#5
	.inst.n	0xb618
	nop
	yield
	wfe
	wfi
	sev
	.inst.n	0xbf60
	cbnz	r1, 1f
	cbz	r2, 1f
	nop
	nop
1:	it	eq
	moveq	r0, r1
	itte	ne
	movne	r0, r1
	movne	r2, r3
	moveq	r4, r5
	cpsie	i
	cpsid	if
	mov	r0, r1
	rev	r0, r1
	rev16	r2, r3
	revsh	r4, r5
	setend	be
	sxth	r0, r1
	sxtb	r0, r1
	uxth	r0, r1
	uxtb	r0, r1
	bkpt	#5
	blx	r3
	.inst.n	0x46c0
	ands	r0, r1
	eors	r0, r1
	lsls	r0, r1
	lsrs	r0, r1
	asrs	r0, r1
	adcs	r0, r1
	sbcs	r0, r1
	rors	r0, r1
	tst	r0, r1
	negs	r0, r1
	cmp	r0, r1
	cmn	r0, r1
	orrs	r0, r1
	muls	r0, r1
	bics	r0, r1
	mvns	r0, r1
	add	sp, #16
	sub	sp, #16
	bx	lr
	add	r8, r9
	add	r0, sp
	cmp	r8, r9
	mov	r8, r9
	push	{r4, lr}
	push	{lr}
	pop	{r4, pc}
	pop	{r0}
	adds	r0, r1, r2
	subs	r0, r1, r2
	adds	r0, r1, #1
	subs	r0, r1, #7
	strh	r0, [r1, r2]
	ldrh	r0, [r1, r2]
	ldrsh	r0, [r1, r2]
	ldrsb	r0, [r1, r2]
	str	r0, [r1, r2]
	strb	r0, [r1, r2]
	ldr	r0, [r1, r2]
	ldrb	r0, [r1, r2]
	movs	r0, r1
	lsls	r0, r1, #3
	lsrs	r0, r1, #3
	asrs	r0, r1, #32
	movs	r0, #255
	cmp	r0, #255
	adds	r0, #5
	subs	r0, #5
	ldr	r0, [pc, #4]
	str	r0, [r1, #4]
	ldr	r0, [r1, #124]
	strb	r0, [r1, #31]
	ldrb	r0, [r1, #1]
	strh	r0, [r1, #2]
	ldrh	r0, [r1, #62]
	str	r0, [sp, #4]
	ldr	r0, [sp, #1020]
	add	r0, pc, #16
	add	r0, sp, #16
	stmia	r0!, {r1, r2}
	ldmia	r0, {r0, r1}
	ldmia	r0!, {r1, r2}
	svc	#0
	udf	#0
	beq	2f
	bgt	2f
2:	b	2b
	.inst.n	0xb600
	.inst.n	0xb700
