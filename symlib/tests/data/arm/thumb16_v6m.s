@ Thumb-1 forms of the v6-M profile.
	.syntax unified
	.thumb
	.text
	movs	r0, r1
	lsls	r0, r1, #1
	adds	r0, r1, r2
	subs	r0, #1
	cmp	r0, #1
	ands	r0, r1
	muls	r0, r1, r0
	mov	r8, r0
	cpsid	i
	ldr	r0, [pc, #8]
	ldr	r0, [r1, #4]
	push	{r4, r5, lr}
	pop	{r4, r5, pc}
	ldmia	r0!, {r1, r2}
	stmia	r0!, {r1, r2}
	sxtb	r0, r1
	rev	r0, r1
	bx	lr
	blx	r0
	bkpt	#1
	beq	1f
1:	b	1b
	bl	1b
	dmb	sy
	dsb	sy
	isb	sy
	mrs	r0, PRIMASK
	msr	CONTROL, r0
	wfi
