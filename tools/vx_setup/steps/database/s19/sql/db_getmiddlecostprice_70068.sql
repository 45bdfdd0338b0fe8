ALTER PROCEDURE GetMiddleCostPrice
  @CostId int,
  @DeviseId int,
  @CoursTypeId int,
  @Res money OUTPUT
AS
  SET @Res = (SELECT SUM(W.QUANTITY * L.DEV_PRICE) / NULLIF(SUM(W.QUANTITY * IsNull(M.COST_PACK, 1)), 0)
                FROM DM_WAREHOUSE W
                JOIN DM_LOTS L ON L.DM_LOTS_ID = W.DM_LOTS_ID
                JOIN DM_MEDS M ON M.DM_MEDS_ID = L.DM_MEDS_ID
               WHERE M.DM_COSTS_ID = @CostId)
  IF ISNULL(@Res, 0) = 0
    SET @Res = (SELECT PRICE FROM DM_COSTS WHERE DM_COSTS_ID = @CostId)
