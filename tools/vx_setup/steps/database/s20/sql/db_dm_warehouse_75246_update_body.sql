/* a stock row without a reserve holds none */
update w set UNCONFIRMED_EXPENSE = 0 from DM_WAREHOUSE w, inserted i where w.DM_WAREHOUSE_ID = i.DM_WAREHOUSE_ID and i.UNCONFIRMED_EXPENSE is null
