  update DM_MEDS_WRITEOFF
     set QUANTITY_PROVIDED = DM_MEDS_WRITEOFF.QUANTITY_PROVIDED - d.QUANTITY
    from DM_MEDS_WRITEOFF
    join (select dm_meds_writeoff_ID, sum(Quantity) QUANTITY from deleted group by dm_meds_writeoff_ID) d
      on d.dm_meds_writeoff_ID = DM_MEDS_WRITEOFF.DM_MEDS_WRITEOFF_ID

  delete DM_MEDS_WRITEOFF
   where DM_MEDS_WRITEOFF_ID in (select dm_meds_writeoff_ID from deleted)
     and QUANTITY_PROVIDED < 0.00001
