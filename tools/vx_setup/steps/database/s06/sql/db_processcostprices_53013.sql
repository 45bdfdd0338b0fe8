ALTER PROCEDURE ProcessCostPrices
  @CostId INT,
  @DeviseId int,
  @CoursTypeId int
AS
  DECLARE @res MONEY
  IF @CostId = 0
  BEGIN
    DECLARE cur CURSOR FOR
      SELECT C.DM_COSTS_ID
        FROM DM_COSTS C
        JOIN DM_COST_GROUPS G ON C.DM_COST_GROUPS_ID = G.DM_COST_GROUPS_ID
       WHERE G.COST_GROUP_TYPE = 'M' AND C.PRICE_TYPE = 'M'
    OPEN cur
    FETCH NEXT FROM cur INTO @CostId
    WHILE @@FETCH_STATUS = 0
    BEGIN
      EXEC GetMiddleCostPrice @CostId, @DeviseId, @CoursTypeId, @Res OUTPUT
      IF (@Res > 0)
      UPDATE DM_COSTS SET PRICE = @res WHERE DM_COSTS_ID = @CostId
      FETCH NEXT FROM cur INTO @CostId
    END
    CLOSE cur
    DEALLOCATE cur
  END
  ELSE
  IF (SELECT G.COST_GROUP_TYPE
        FROM DM_COSTS C
        JOIN DM_COST_GROUPS G ON C.DM_COST_GROUPS_ID = G.DM_COST_GROUPS_ID
       WHERE C.DM_COSTS_ID = @CostId AND C.PRICE_TYPE = 'M') = 'M'
  BEGIN
    EXEC GetMiddleCostPrice @CostId, @DeviseId, @CoursTypeId, @Res OUTPUT
    IF (@Res > 0)
      UPDATE DM_COSTS SET PRICE = @res WHERE DM_COSTS_ID = @CostId
  END
